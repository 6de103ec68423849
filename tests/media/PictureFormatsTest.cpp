#include <gtest/gtest.h>

#include <initializer_list>

#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "media/NimbusXyz.h"
#include "media/PictureFormats.h"
#include "platform/SysUtils.h"
#include "tests/support/ErrorText.h"

using Bytes = std::vector<uint8_t>;

TEST(PictureFormats, LoadGraphicFileChoosesByTheFirstBytes) {
  TBitmap bmp;
  bmp.SetSize(2, 2);
  bmp.ScanLine(1)[1] = 42;
  bmp.Palette[42] = {1, 2, 3, 0};
  Bytes png, xyz;
  WritePng(bmp, png);
  WriteXyz(bmp, xyz);
  const Bytes bmpFile = bmp.SaveToBmp();
  for (const Bytes* data : std::initializer_list<const Bytes*>{&png, &xyz, &bmpFile}) {
    TBitmap back;
    LoadGraphicData(back, *data);
    EXPECT_EQ(back.ScanLine(1)[1], 42);
    EXPECT_EQ(back.Palette[42], bmp.Palette[42]);
  }
  // Anything else goes to the BMP reader, which refuses it.
  for (const Bytes& junk : {Bytes{}, Bytes{'B'}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes{'B', 'M', 0, 0}}) {
    TBitmap back;
    EXPECT_NE(MessageOf([&] { LoadGraphicData(back, junk); }), "(no error)");
  }
  TBitmap back;
  EXPECT_EQ(MessageOf([&] { LoadGraphicData(back, Bytes{'G', 'I', 'F', '8', '9', 'a'}); }), SInvalidImage);
  // An XYZ picture of width 0 decodes to nothing, which is refused.
  TBitmap empty;
  empty.SetSize(0, 5);
  Bytes emptyXyz;
  WriteXyz(empty, emptyXyz);
  EXPECT_NO_THROW(ReadXyz(back, emptyXyz));
  EXPECT_EQ(MessageOf([&] { LoadGraphicData(back, emptyXyz); }), SInvalidImage);
  // Files: a missing one raises; the sheet swallows it when asked to.
  EXPECT_THROW(LoadGraphicFile(back, "/nonexistent/picture.png"), EFOpenError);
  TNimbusSheet sheet;
  sheet.SetSize(2, 2);
  sheet.FillRect(sheet.GetBoundsRect(), 5);
  sheet.LoadFromFile("/nonexistent/picture.png", false);
  EXPECT_EQ(sheet.Width(), 2);
  EXPECT_EQ(sheet.ScanLine(0)[0], 0);
  EXPECT_THROW(sheet.LoadFromFile("/nonexistent/picture.png", true), EFOpenError);
  sheet.LoadFromFile("", true);  // no name: just cleared
}
