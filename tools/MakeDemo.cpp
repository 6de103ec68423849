// Builds the demo game folder: pictures, sounds and music drawn and composed
// by code, the database, the map tree and the maps written through the
// game's own record classes.
//
//   MakeDemo FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "media/NimbusBitmap.h"
#include "media/NimbusPng.h"

#include "DemoArt.inc"

namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WritePicture(const fs::path& path, const demo::Picture& p) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(p.W, p.H);
  for (int y = 0; y < p.H; ++y) std::copy_n(p.Px.begin() + ptrdiff_t(y) * p.W, p.W, bitmap.ScanLine(y));
  for (int i = 0; i < 256; ++i) {
    bitmap.Palette[size_t(i)].Red = p.Pal[size_t(i)][0];
    bitmap.Palette[size_t(i)].Green = p.Pal[size_t(i)][1];
    bitmap.Palette[size_t(i)].Blue = p.Pal[size_t(i)][2];
  }
  std::vector<uint8_t> png;
  WritePng(bitmap, png);
  WriteBytes(path, png);
}

void WriteResources(const fs::path& game) {
  WritePicture(game / "System" / "Skin.png", demo::MakeSystem());
  WritePicture(game / "System2" / "Battle.png", demo::MakeSystem2());
  WritePicture(game / "ChipSet" / "World.png", demo::MakeChipSet());
  WritePicture(game / "CharSet" / "Heroes.png", demo::MakeCharSet(0));
  WritePicture(game / "CharSet" / "People.png", demo::MakeCharSet(3));
  WritePicture(game / "FaceSet" / "Faces.png", demo::MakeFaceSet());
  WritePicture(game / "Title" / "Title.png", demo::MakeTitle());
  WritePicture(game / "GameOver" / "GameOver.png", demo::MakeGameOver());
  WritePicture(game / "Panorama" / "Sky.png", demo::MakePanorama());
  // System sounds.
  WriteBytes(game / "Sound" / "Cursor.wav", demo::Wave({{880, 0.5}}, 0.06, 0));
  WriteBytes(game / "Sound" / "Decision.wav", demo::Wave({{660, 0.6}, {990, 0.6}}, 0.12, 0));
  WriteBytes(game / "Sound" / "Cancel.wav", demo::Wave({{520, 0.6}, {390, 0.6}}, 0.12, 0));
  WriteBytes(game / "Sound" / "Buzzer.wav", demo::Wave({{120, 0.8}}, 0.2, 1));
  WriteBytes(game / "Sound" / "Step.wav", demo::Wave({{0, 0.5}}, 0.1, 2));
  // Music.
  WriteBytes(game / "Music" / "Title.mid",
             demo::Midi(48, {72, 76, 79, 84, 83, 79, 76, 74, 72, 76, 79, 81, 79, 76, 72, 0}, {48, 43, 45, 41}, 600000));
  WriteBytes(game / "Music" / "Field.mid",
             demo::Midi(73, {67, 69, 71, 74, 71, 69, 67, 0, 64, 67, 69, 67, 64, 62, 60, 0}, {43, 48, 45, 43}, 500000));
  WriteBytes(game / "Music" / "Town.mid",
             demo::Midi(24, {60, 64, 67, 64, 65, 69, 72, 69, 67, 64, 60, 64, 62, 59, 55, 0}, {36, 41, 43, 36}, 450000));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeDemo FOLDER\n";
    return 2;
  }
  try {
    const fs::path game = fs::absolute(argv[1]);
    fs::create_directories(game);
    WriteResources(game);
    std::cout << "Demo game written to " << game.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "MakeDemo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
