/*
 * Starts and runs the game. GameMainRun handles help, creates the platform, takes the game folder
 * from the program file's folder, and checks the game files and the package. It then builds
 * TFormGmxGameMain: FormCreate sets up drawing and reads the title, and FormShow creates sound,
 * input, the database, the shared world objects and one scene per number. NimbusDrawMain,
 * installed as MainDraw's OnMain, resets the game and repeats FrameLoopPass, which updates and
 * draws the scene named by GameSystem->SceneNumber. TGameSceneCalls, TGameMainHost and
 * TGmxFieldRequests carry requests from scripts and the field to the scenes, and FormDestroy tears
 * everything down once.
 */
#include "scenes/GameMain.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Battle.h"
#include "data/LD_Ground.h"
#include "data/LD_Map.h"
#include "data/LD_MonGroup.h"
#include "data/LD_MapTree.h"
#include "data/LD_Skill.h"
#include "data/LD_System.h"
#include "media/Chorus.h"
#include "media/NimbusMovie.h"
#include "media/MultiInput.h"
#include "media/NimbusDraw.h"
#include "media/NimbusErrors.h"
#include "media/NimbusSheet.h"
#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "scenes/GameMessage.h"
#include "scenes/GameScenes.h"
#include "script/CommandsScenes.h"
#include "scenes/GameWindows.h"
#include "scenes/LS_Battle.h"
#include "scenes/LS_Field.h"
#include "scenes/LS_Debug.h"
#include "script/LGD_Event.h"
#include "scenes/LS_GameOver.h"
#include "scenes/LS_Menu.h"
#include "scenes/LS_Name.h"
#include "scenes/LS_SaveFile.h"
#include "scenes/LS_Shop.h"
#include "scenes/LS_Title.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Monster.h"
#include "world/LGD_Party.h"
#include "world/LGD_Player.h"
#include "world/LGD_PartyInfo.h"
#include "world/SaveData.h"
#include "world/Wired.h"
#include "world/GR_SystemGraphic.h"
#include "world/LGD_Links.h"
#include "world/LGD_System.h"

std::string GameFolderName;
uint8_t IsBattleTest = 0;
uint8_t IsNormalPlay = 1;
uint8_t ShowTitle = 1;
std::unique_ptr<TGmxDataBase> DataBase;
// These slots are indexed by scene number. An empty slot is a scene number without a scene, and
// SceneByNumber is the bounds-checked way in.
std::array<std::unique_ptr<TGmxScene>, SceneCount> GameScenes;
// The form's constructor sets this, and its destructor clears it only while it still points at
// that form.
TFormGmxGameMain* FormGmxGameMain = nullptr;

namespace {

constexpr const char* SNoPackage = "La MPK de Fablewright n'est pas pr\xE9sente ou enregistr\xE9" "e";
constexpr const char* SNoPackageCaption = "Fablewright";
constexpr const char* SNoTroop =
    "Un script d'\xE9v\xE8nement fait r\xE9" "f\xE9rence \xE0 un groupe de monstres qui n'existe pas.";
constexpr const char* SDefaultTitle = "Sin t\xEDtulo";

// What the scenes and windows ask of the main program itself.
class TGameMainHost final : public TGmxSceneHost {
 public:
  explicit TGameMainHost(TFormGmxGameMain& form) : FForm(form) {}

  TNimbusBoard& Screen() override { return *MainDraw->Board; }
  int LagFrames() override { return MainDraw->LagFrames(); }
  int MaxLag() override { return MainDraw->MaxLag(); }
  void Present() override { MainDraw->Present(); }
  void WaitFrame() override { MainDraw->WaitFrame(); }
  void ResetFrameTiming() override { MainDraw->ResetFrameTiming(); }
  // Marked noreturn, so control leaves through MainDraw->Reset and never comes back here.
  [[noreturn]] void ResetGame() override { MainDraw->Reset(); }
  // This only posts a close request to the platform; the run ends later.
  void CloseProgram() override { FForm.Close(); }

  void UpdateInput() override { TakeInputSnapshot(); }
  void FlushInput() override {
    if (MainInput) MainInput->Flush();
  }
  TInputSnapshot Input() override { return CurrentInput(); }

 private:
  TFormGmxGameMain& FForm;
};

// The battle scene takes `setup` whole and the field hands over to it.
// Without either scene the battle passes: scene 2 would have nothing to run
// and the screen would stay black.
void StartBattleFromField(TGmxgBattleSetup setup) {
  if (!BattleScene || !FieldScene) return;
  // The setup moves into the battle scene first, and the field is then handed that copy, because
  // setup itself is emptied by the move.
  BattleScene->Setup = std::move(setup);
  FieldScene->StartBattle(BattleScene->Setup);
}

}  // namespace

// What the scene call commands of the interpreter ask of the scenes.
class TGameSceneCalls final : public TGmxgSceneCalls {
 public:
  void SetUpShop(int32_t kind, int32_t messageSet, std::vector<int32_t> goods,
                 std::function<void(int)> result) override {
    // The cast relies on CreateScene putting the shop scene at scShop. Without a shop the request
    // is dropped and result is destroyed uncalled.
    auto* shop = static_cast<TGmxShopScene*>(SceneByNumber(scShop));
    if (!shop) return;
    shop->ShopType = kind;
    shop->MessageSet = messageSet;
    shop->Goods = std::move(goods);
    shop->TransactionResult = std::move(result);
  }
  void SetUpNameEntry(int32_t hero, int32_t page, bool fromCurrentName) override {
    if (auto* name = static_cast<TGmxNameScene*>(SceneByNumber(scName))) {
      name->HeroId = hero;
      // Any page other than 1 becomes 0.
      name->Page = page == 1 ? 1 : 0;
      name->ShowCurrentName = fromCurrentName;
    }
  }
  void SetUpSaving() override {
    if (TGmxSaveFileScene* save = SaveFileScene()) {
      save->SaveMode = 1;
      save->ReturnToMenu = 0;
    }
  }
  void StartBattle(TGmxgBattleSetup setup) override { StartBattleFromField(std::move(setup)); }
  void FadeOutScene(double step) override {
    // Fades the battle scene during a battle and the field scene otherwise, whatever scene is
    // current.
    if (TGmxScene* scene = SceneByNumber(GameSystem->SceneNumber == scBattle ? scBattle : scField)) scene->FadeOut(step);
  }
  void HideMessage() override {
    if (MessageWindow) MessageWindow->Hide();
  }
  [[noreturn]] void ResetGame() override { MainDraw->Reset(); }
};

namespace {

// The scene of each number, created in number order.  Each scene unit adds
// its line here as it lands.
std::unique_ptr<TGmxScene> CreateScene(int number, TGmxSceneHost& host) {
  // A number without a case gives nullptr, which leaves that slot empty for FrameLoopPass to
  // refuse.
  switch (number) {
    case scField: return std::make_unique<TGmxFieldScene>(host);
    case scMenu: return std::make_unique<TGmxMenuScene>(host);
    case scBattle: return std::make_unique<TGmxBattleScene>(host);
    case scShop: return std::make_unique<TGmxShopScene>(host);
    case scName: return std::make_unique<TGmxNameScene>(host);
    case scSaveFile: return std::make_unique<TGmxSaveFileScene>(host);
    case scTitle: return std::make_unique<TGmxTitleScene>(host);
    case scGameOver: return std::make_unique<TGmxGameOverScene>(host);
    case scDebug: return std::make_unique<TGmxDebugScene>(host);
    default: return nullptr;
  }
}

std::string BaseName(const std::string& path) {
  // Only '/' counts as a separator; a path without one is returned whole.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kUsage =
    "Usage: VELMOR [BattleTest|TestPlay] [HideTitle] [Window] [troop formation condition terrain]\n"
    "The game folder is the folder of the program file as started: put VELMOR (or a link to it)\n"
    "into a game folder (VELMOR.gdb, VELMOR.gmt, Map0001.gmu, ...) and start it from there.\n";

// A folder without the game's files ends after saying what is missing: the
// shared-package box that would follow tells nothing about it.  One that is
// there but cannot be read (a folder, a FIFO) raises the reader's own error.
bool GameFilesPresent(const std::vector<std::string>& args) {
  // The files are checked in this order, and the first one missing ends the check with a message
  // naming it.
  for (const char* file : {"VELMOR.gdb", "VELMOR.gmt"}) {
    const std::string path = plat::ResolveCase(GameFolder + file);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      plat::ReadFileHead(path, 0);
      continue;
    }
    std::fprintf(stderr, "%s: no game in %s: \"%s\" is missing.\n%s",
                 BaseName(args.empty() ? std::string("VELMOR") : args[0]).c_str(), GameFolder.c_str(), file, kUsage);
    return false;
  }
  return true;
}

}  // namespace

// --- the world's requests to the scenes ----------------------------------------------

void TGmxFieldRequests::StartEncounterBattle(int32_t troop, const std::string& background, int32_t terrain,
                                               bool firstStrike) {
  TGmxgBattleSetup setup;
  setup.TroopId = troop;
  setup.BackdropName = background;
  setup.TerrainId = terrain;
  // Encounter battles always allow escape; the troop, backdrop, terrain and first strike come from
  // the caller.
  setup.EscapeAllowed = 1;
  setup.FirstStrike = firstStrike;
  StartBattleFromField(std::move(setup));
}

namespace {
// The teleports' one way to the field: a move asked for without it would be lost.
TGmxFieldScene& TeleportField() { return GmxgWired(FieldScene, "The field scene"); }
}  // namespace

void TGmxFieldRequests::RequestTeleport(int32_t map, int32_t x, int32_t y, int32_t facing) {
  TeleportField().RequestTeleport(map, x, y, facing);
}

void TGmxFieldRequests::ProcessTeleport() { TeleportField().ProcessTeleport(); }

// Gives false while no message window exists.
bool TGmxFieldRequests::MessageShown() { return MessageWindow && MessageWindow->IsVisible(); }

TGmxScene* SceneByNumber(int number) {
  // Out-of-range numbers and empty slots both give nullptr.
  if (number < 0 || number >= SceneCount) return nullptr;
  return GameScenes[static_cast<size_t>(number)].get();
}

TCommandLine ParseCommandLine(const std::vector<std::string>& argv) {
  TCommandLine c;
  // Copies at most as many arguments as c.Args holds: extra ones are dropped, and missing ones
  // keep their defaults.
  for (size_t i = 0; i < c.Args.size() && i < argv.size(); ++i) c.Args[i] = argv[i];
  return c;
}

std::string ProgramFolder(const std::string& argv0) {
  // An empty argv0 stands for VELMOR in the current folder. The path is made absolute, or kept
  // relative when that fails, then normalised, and its parent gets a trailing delimiter. For
  // example, ./games/quest/VELMOR run from /srv gives /srv/games/quest/.
  std::filesystem::path p = argv0.empty() ? std::filesystem::path("VELMOR") : std::filesystem::path(argv0);
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  std::string folder = abs.lexically_normal().parent_path().string();
  return plat::AddPathDelimiter(folder);
}

std::string ProgramIniName(const std::string& argv0) {
  std::string name = BaseName(argv0.empty() ? std::string("VELMOR") : argv0);
  size_t dot = name.rfind('.');
  // Only the last extension is cut, and a name starting with a dot is kept whole. Quest.bin gives
  // Quest.ini in the program folder, while .hidden gives .hidden.ini.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return ProgramFolder(argv0) + name + ".ini";
}

// Builds the battle from arguments 4 to 7 and throws on the first bad one. It then replaces the
// party with the database's test party, fills the items, and loads the battle scene.
void SetupBattleTest() {
  TGmxgSystem& system = Sys();
  system.SceneNumber = scBattle;
  TGmxgBattleSetup setup;
  setup.EscapeAllowed = 1;
  const TCommandLine& c = FormGmxGameMain->CommandLine();
  // A bad argument is refused by its place and value: the message alone
  // would not tell which one is wrong, and a troop that is not there would
  // play an empty battle and end it as a victory.  The missing-troop sentence
  // is the troop's; the other arguments say what is wrong with themselves.
  const auto refuse = [&](size_t arg, const char* what, const std::string& why) {
    const std::string named =
        "BattleTest argument " + std::to_string(arg) + ", " + what + ": \"" + plat::FromUtf8(c.Args[arg]) + "\"";
    // Argument 4 is the troop, so its message leads with SNoTroop.
    if (arg == 4) throw Exception(std::string(SNoTroop) + " (" + named + why + ")");
    throw Exception(named + why);
  };
  const std::pair<const char*, int32_t*> numbers[] = {
      {"troop", &setup.TroopId}, {"formation", &setup.Formation}, {"condition", &setup.Condition},
      {"terrain", &setup.TerrainId}};
  for (size_t i = 0; i < 4; ++i) {
    // Each argument is parsed straight into its setup field through the pointer in numbers.
    const TStrToInt read = StrToIntChecked(c.Args[4 + i], *numbers[i].second);
    if (read == TStrToInt::Ok) continue;
    const std::string why = read == TStrToInt::OutOfRange ? "out of range" : "not a whole number";
    // The troop's reason follows a comma, and the others follow "is". A formation of x gives:
    // BattleTest argument 5, formation: "x" is not a whole number.
    refuse(4 + i, numbers[i].first, (i == 0 ? ", " : " is ") + why);
  }
  // A troop that parses but is missing from the database is refused with no extra reason.
  if (!DbMonGroup || !DbMonGroup->Find(setup.TroopId)) refuse(4, "troop", "");
  // The terrain sets the backdrop only for formation 0, with the database flag at 1 and a terrain
  // of 1 or more. Otherwise the system's battle-test backdrop is used.
  if (setup.Formation == 0 && DbBattle && DbBattle->TestBackdropFromTerrain == 1 && setup.TerrainId >= 1) {
    if (!DbGround || !DbGround->Find(setup.TerrainId))
      refuse(7, "terrain", " is no terrain of the database (the test backdrop comes from the terrain)");
    setup.BackdropName = DbGround->GetById(setup.TerrainId).Backdrop;
  } else if (DbSystem) {
    setup.BackdropName = DbSystem->BattleTestBackdrop;
  }
  // The setup is in place before the party is rebuilt, and Load runs last, once the party and
  // items are set.
  if (BattleScene) BattleScene->Setup = std::move(setup);
  TGmxgPartyInfo& info = PartyInfo();
  if (DbSystem) {
    while (info.MemberCount > 0) info.RemoveMember(info.GetMember(0));
    for (int32_t i = 0; i < DbSystem->TestParty.Count(); ++i) {
      const TGmxTestPlayerItem* entry = DbSystem->TestParty.Items(i);
      TGmxgPlayerItem* hero = entry ? GmxHero(entry->HeroId) : nullptr;
      if (!hero) continue;
      info.AddMember(entry->HeroId);
      // The hero is first brought down by 100 levels and then raised by Level − 1, so an entry at
      // level 5 adds 4.
      hero->RemoveLevels(100);
      hero->AddLevels(int64_t(entry->Level) - 1, false);
      // All five slots are emptied first, so an item the hero cannot equip leaves its slot empty.
      for (int32_t slot = 0; slot < 5; ++slot) hero->SetEquipmentRaw(slot, 0);
      for (int32_t slot = 0; slot < 5; ++slot)
        if (hero->CanEquip(slot, entry->GetValue(slot))) hero->Equip(slot, entry->GetValue(slot));
      hero->CureAll();
    }
    if (DbItem)
      for (int32_t id = 1; id <= DbItem->Count(); ++id)
        if (info.IsItemUsable(id)) info.GainItem(id, 99);
  }
  if (BattleScene) BattleScene->Load();
}

// --- the main form ---------------------------------------------------------------

TFormGmxGameMain::TFormGmxGameMain(const std::vector<std::string>& argv) : FCommandLine(ParseCommandLine(argv)) {
  FormGmxGameMain = this;
}

TFormGmxGameMain::~TFormGmxGameMain() {
  // FormDestroy does nothing when it has already run from GameMainRun.
  FormDestroy();
  FDraw.reset();
  if (FormGmxGameMain == this) FormGmxGameMain = nullptr;
}

void TFormGmxGameMain::FormCreate(const plat::TIniFile& gameIni) {
  FDraw.emplace(MainDraw, true);
  // Both callbacks capture this, so MainDraw must not call them once the form is gone.
  MainDraw->OnMain = [this] { NimbusDrawMain(); };
  MainDraw->OnCloseQuery = [this] { return FormCloseQuery(); };
  MainDraw->SetFrameRate(60);
  MainDraw->SetMaxLag(20);
  MainDraw->SetScreenZoom(true);
  MainDraw->SetUseMovie(true);
  InstallNimbusMovie(*MainDraw);
  const std::string& program = FCommandLine.Args[0];
  MainDraw->ApplicationTitle = BaseName(program.empty() ? std::string("VELMOR") : program);

  IsBattleTest = FCommandLine.BattleTest();
  IsTestPlay = FCommandLine.TestPlay();
  IsNormalPlay = FCommandLine.NormalPlay();
  ShowTitle = FCommandLine.ShowTitle();
  MainDraw->SetScreenMode(FCommandLine.Window() ? smWindow : smFullScreen);

  // A game folder that cannot be written is marked read-only.
  ExeReadOnly = !plat::IsFolderWritable(GameFolder);
  MainDraw->Initialize();

  std::string folder = GameFolder;
  // The trailing delimiter is dropped so that BaseName gives the folder's own name.
  if (!folder.empty()) folder.pop_back();
  GameFolderName = BaseName(folder);

  // The ini named after the program file: the game's, read already, or
  // another (a link named Quest reads Quest.ini), which must be readable
  // when it is there (a folder or a FIFO is refused).
  const std::string iniName = ProgramIniName(program);
  std::optional<plat::TIniFile> own;
  // Names are compared after case resolution, so the game's own ini is not opened a second time.
  if (plat::ResolveCase(iniName) != plat::ResolveCase(gameIni.FileName()))
    own.emplace(iniName, plat::TIniFile::TUnreadable::Refused);
  // The title comes from the program's own ini when there is one, otherwise from the game's, with
  // SDefaultTitle as the fallback.
  Caption = (own ? *own : gameIni).ReadString("VELMOR", "GameTitle", SDefaultTitle);
  plat::Current().SetTitle(Caption);
  MainDraw->ApplicationTitle = Caption;
}

void TFormGmxGameMain::FormShow() {
  ChorusCreate();
  ChorusInitMidi();
  ChorusInitWave();
  // FAudio records that sound was started, so close and destroy free it only then.
  FAudio = true;
  // A seed from the environment makes a run repeatable; otherwise the clock supplies the seed.
  if (auto seed = plat::SeedFromEnvironment())
    RandSeed(*seed);
  else
    RandSeed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  MainInput = std::make_unique<TMultiInput>();
  MapTree = std::make_unique<TGmxMapTree>();
  MapFile = std::make_unique<TGmxMap>();
  MapTree->Load();
  DataBase = std::make_unique<TGmxDataBase>();
  DataBase->Load(GameFolder);
  FChipGraphic.emplace(ChipGraphic);
  FCharGraphic.emplace(CharGraphic);
  FFieldRequests.emplace(GameFieldRequests);
  FSaveData = std::make_unique<TGmxgSaveData>();
  AttachScriptState(*FSaveData);
  FScriptLinks.emplace(GameFieldActions);
  FSystemGraphic.emplace(SystemGraphic);
  (*FSystemGraphic)->Load(DbSystem->SystemGraphic, DbSystem->SystemGraphic2,
                       DbSystem->ShowFrame ? DbSystem->FrameGraphic : std::string());
  // The host must exist before the message window and the scenes, which take it by reference.
  FHost = std::make_unique<TGameMainHost>(*this);
  MessagePool = std::make_unique<TGmxMessagePool>();
  MessageWindow = std::make_unique<TGmxMessageWindow>(*FHost);
  FMessageScreen.emplace(GameMessageScreen, *MessageWindow, *MessagePool);
  // Scenes are created in number order after the host, message window and database are in place.
  for (int i = 0; i < SceneCount; ++i) GameScenes[static_cast<size_t>(i)] = CreateScene(i, *FHost);
  FSceneCalls.emplace(GameSceneCalls);
  FShown = true;
}

bool TFormGmxGameMain::FormCloseQuery() {
  for (int i = 0; i < 2; ++i) {
    if (MainDraw && MainDraw->Board) {
      MainDraw->Board->Clear();
      MainDraw->Present();
    }
  }
  if (FAudio) ChorusFree();
  return true;
}

void TFormGmxGameMain::FormDestroy() {
  // FDestroyed makes the teardown run once, whether it is called from GameMainRun or from the
  // destructor.
  if (FDestroyed) return;
  FDestroyed = true;
  if (FAudio) ChorusFree();
  FAudio = false;
  MainInput.reset();
  FSceneCalls.reset();
  // Scene calls and scenes are freed before the objects they were built on, and the host outlives
  // the message window that holds it.
  for (auto& scene : GameScenes) scene.reset();
  FSaveData.reset();
  FMessageScreen.reset();
  // Cleared before the script links it may point at are destroyed.
  GameEventLinks = nullptr;
  FScriptLinks.reset();
  MessagePool.reset();
  MessageWindow.reset();
  FFieldRequests.reset();
  FChipGraphic.reset();
  FCharGraphic.reset();
  MapFile.reset();
  MapTree.reset();
  DataBase.reset();
  FHost.reset();
  FSystemGraphic.reset();
}

void TFormGmxGameMain::Close() { plat::Current().PostClose(); }

void TFormGmxGameMain::ResetGame() {
  // Stops sound, blacks the screen at brightness 0, and clears the save data, messages and scenes.
  // After 20 waited frames it either starts the battle test's music or switches to the title.
  ChorusStopMusic();
  ChorusStopSounds();
  TNimbusBoard& board = *MainDraw->Board;
  board.Clear();
  board.Brightness = 0;
  MainDraw->Present();
  SaveData().ResetAll();
  if (MessagePool) MessagePool->Clear();
  if (MessageWindow) MessageWindow->Hide();
  if (FMessageScreen) (*FMessageScreen)->ClearInnPending();
  // Only scene numbers 0 to 7 are reset.
  for (int i = 0; i <= 7; ++i)
    if (TGmxScene* scene = SceneByNumber(i)) scene->Reset();
  // An F12 held from the reset itself waits for its release; the buttons
  // are left for the next scene's first snapshot.
  while (MainInput->UpdateOutsideKeys().F12) MainDraw->WaitFrame();
  // The battle test's battle follows from the command line alone, so it
  // loads before the blank frames: at start-up, before any counted frame.
  if (IsBattleTest) SetupBattleTest();
  for (int i = 0; i < 20; ++i) MainDraw->WaitFrame();
  if (IsBattleTest) {
    GameSystem->PlayMusic(GameSystem->GetMusic(muBattle), false);
    GameSystem->PlaySystemSound(ssBattleStart);
  } else {
    GameSystem->SceneNumber = scTitle;
  }
}

namespace {
// A scene number without a scene is refused with the buzzer until that scene
// exists, rather than leaving a black screen for ever.
void Buzz() {
  Sys().PlaySystemSound(ssBuzzer);
}
}  // namespace

// Runs one frame of the current scene and returns true only after waiting for the frame. It
// returns false without waiting when the scene number changed or named no scene.
bool FrameLoopPass() {
  int s = GameSystem->SceneNumber;
  // A number without a scene goes to the title with the buzzer, but only when a title scene
  // exists; otherwise the pass goes on with nothing to update.
  if (!SceneByNumber(s) && s != scTitle && SceneByNumber(scTitle)) {
    // Nothing asked for it from a scene (a battle test, a loaded game): the
    // title takes over.
    Buzz();
    GameSystem->SceneNumber = scTitle;
    return false;
  }
  ++GameSystem->FrameCounter;
  TakeInputSnapshot();
  TGmxScene* scene = SceneByNumber(s);
  if (scene) scene->Update();
  // A switch made during Update to a number without a scene is undone with the buzzer, so the old
  // scene keeps running.
  if (GameSystem->SceneNumber != s && scene && !SceneByNumber(GameSystem->SceneNumber)) {
    Buzz();
    GameSystem->SceneNumber = static_cast<uint8_t>(s);
  }
  if (GameSystem->SceneNumber != s) return false;
  // Drawing is skipped while the lag is half the maximum or more, unless the field forces its
  // draw. With MaxLag 20, 10 lagging frames skip drawing.
  if (MainDraw->LagFrames() < MainDraw->MaxLag() / 2 || (s == scField && scene && scene->ForceDraw())) {
    if (scene) scene->Draw();
    MainDraw->Present();
  }
  MainDraw->WaitFrame();
  return true;
}

void TFormGmxGameMain::NimbusDrawMain() {
  ResetGame();
  while (!IsBattleTest || GameSystem->SceneNumber == scBattle) FrameLoopPass();
  Close();
}

// --- the main block --------------------------------------------------------------

int GameMainRun(int argc, char** argv) {
  KeepFreedMemoryInHeap();
  std::vector<std::string> args(argv, argv + argc);
  // Help is answered before any platform is created, so it needs no display.
  if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  plat::StartFailure failure;
  std::unique_ptr<plat::Platform> platform = plat::CreatePlatform(failure);
  if (!platform) {
    std::fprintf(stderr, "VELMOR: %s\n", failure.Message.c_str());
    // scripts/play.sh falls back to headless on this very line.
    if (failure.NoDisplay) std::fprintf(stderr, "VELMOR: set VELMOR_DISPLAY=headless to run without a display.\n");
    return 2;
  }
  plat::SetCurrent(platform.get());
  // Clears the current platform on every way out; it is declared after platform, so it runs before
  // platform is destroyed.
  struct Unset {
    ~Unset() { plat::SetCurrent(nullptr); }
  } unset;

  // The exit status is 2 when no platform starts, 1 when the game is missing or fails, and
  // otherwise whatever the run returns.
  int status = 0;
  std::string caption = BaseName(args.empty() ? std::string("VELMOR") : args[0]);
  try {
    SetGameFolder(ProgramFolder(args.empty() ? std::string() : args[0]));
    if (!GameFilesPresent(args)) return 1;
    const plat::TIniFile gameIni = ReadGameIni();
    // A game that is not a full package needs the shared package folder.
    if (!IsFullPackage(gameIni) && GetPackageDir().empty()) {
      platform->MessageBox(SNoPackageCaption, SNoPackage);
      return 1;
    }
    // form lives inside this block, so it is destroyed, running FormDestroy, before any outer
    // handler shows its message.
    TFormGmxGameMain form(args);
    try {
      form.FormCreate(gameIni);
      form.FormShow();
    } catch (...) {
      // Start-up failures go to MainDraw's handler when MainDraw exists, and that handler's result
      // becomes the status.
      return MainDraw ? MainDraw->HandleException(std::current_exception())
                      : (platform->MessageBox(caption, "Start-up failed"), 1);
    }
    status = MainDraw->Run();
    // After the move DataBase is empty, so FormDestroy's reset leaves the database to
    // KeepDataBaseUntilExit.
    KeepDataBaseUntilExit(std::move(DataBase));
    form.FormDestroy();
  } catch (const ENimbusDrawAbort&) {
    // ENimbusDrawAbort ends the run as a success.
    status = 0;
  } catch (const Exception& e) {
    platform->MessageBox(caption, e.Message());
    status = 1;
  } catch (const std::exception& e) {
    platform->MessageBox(caption, e.what());
    status = 1;
  }
  platform->FinishHooks();  // what they write at the exit counts in the status
  // A clean run still exits with 2 when a hook failed; a failing status is kept as it is.
  return status == 0 && platform->HookFailed() ? 2 : status;
}
