/*
 * These tests cover the main menu scene, stepped one frame at a time through a fake host that
 * records the sounds played and raises TestReset on a game reset. The fixture writes the
 * database's command list, adds heroes, and either presses keys or uses Command to pick a command
 * row and, when asked, a hero. Each test then follows the scene's SubState through its sub-windows
 * and checks the sounds, the party and the windows' layout. In the default list of eight commands,
 * rows 0 to 7 hold kinds 1 to 8 (item, skill, equipment, save, row, order and wait/active among
 * them) and row 8 is the end row the scene adds.
 */
#include "scenes/LS_Menu.h"

#include "data/GmxConstants.h"
#include "media/MultiInput.h"
#include "scenes/GameMain.h"
#include "scenes/LS_SaveFile.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/world/BattlerFixture.h"
#include "scenes/LS_Field.h"
#include "world/LGD_Teleport.h"

namespace {

class MenuSceneTest : public BattlerFixture {
 protected:
  FakeSceneHost Host;
  // The scene is built in SetUp after the command list, because it reads the list when it is
  // created.
  std::unique_ptr<TGmxMenuScene> Scene;

  void SetUp() override {
    BattlerFixture::SetUp();
    Host.Install();
    GameSystem->SceneNumber = scMenu;
    Commands({1, 2, 3, 4, 5, 6, 7, 8});
    Scene = std::make_unique<TGmxMenuScene>(Host);
  }
  void TearDown() override {
    // Some tests put a save scene in the shared scene table, so it is dropped here to keep it out
    // of the next test.
    GameScenes[scSaveFile].reset();
    BattlerFixture::TearDown();
  }
  // Each command takes two bytes in Menu, a kind and then a zero byte, so Menu ends up twice as
  // long as MenuCount.
  void Commands(std::vector<int> kinds) {
    DbSystem->MenuCount = int32_t(kinds.size());
    DbSystem->Menu.clear();
    for (int k : kinds) {
      DbSystem->Menu.push_back(uint8_t(k));
      DbSystem->Menu.push_back(0);
    }
  }
  void Party(std::initializer_list<int32_t> heroes) {
    for (int32_t h : heroes) GamePartyInfo->AddMember(h);
  }
  // `pressed` is the mask of keys newly down in this frame and `repeat` is the mask of keys held
  // long enough to repeat; cursor moves are tested through `repeat`.
  void Press(uint32_t pressed, uint32_t repeat = 0) { Host.Step(*Scene, pressed, repeat); }
  // Chooses command row `row` (and a hero `hero` for the commands that ask).
  void Command(int row, int hero = -1) {
    // The first Update builds the windows, so it has to come before a cursor is set on them.
    if (!Scene->Started) Scene->Update();
    Scene->CommandWindow.SetCursor(row);
    Press(ibDecide);
    if (hero < 0) return;
    Scene->StatusWindow.SetCursor(hero);
    Press(ibDecide);
  }
};

// Kind 9 is not a known command, and the party is emptied before the scene first updates.
TEST_F(MenuSceneTest, UnknownKindsAndAnEmptyParty) {
  Commands({1, 9, 2, 8});
  while (GamePartyInfo->MemberCount > 0) GamePartyInfo->RemoveMember(GamePartyInfo->GetMember(0));
  Scene->Update();
  // A kind the menu does not know still takes a row, so the four kinds and the end row make 5.
  EXPECT_EQ(Scene->CommandWindow.ItemCount, 5);  // four rows and the end row
  Command(0);  // item without a party
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  Command(1);  // kind 9: an empty row that ignores the decision
  EXPECT_TRUE(Host.Sounds().empty());
  Command(2);  // skill without a party
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  // A skill command refused for want of a party never hands input over to the status window.
  EXPECT_FALSE(Scene->StatusWindow.InputActive);
  Command(3);  // wait / active still works
  EXPECT_EQ(GameSystem->BattleWaitMode, 1);
  Command(4);  // end game still works
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msEndGame);
  // With no vocabulary terms set, the end window is only its 16-pixel margin, since the text width
  // is 6 pixels per byte times 0.
  EXPECT_EQ(Scene->EndWindow.Width, 6 * 0 + 16);
  Press(ibCancel);
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msMain);
  Press(ibCancel);
  EXPECT_EQ(GameSystem->SceneNumber, scField);
}

// The two passes share one scene, so each pass has to cancel back to msMain before the next one
// starts.
TEST_F(MenuSceneTest, EmptyListsShowTheirCursorAndBuzzOnADecision) {
  Party({1});
  while (GamePartyInfo->ItemCount > 0) GamePartyInfo->LoseItem(GamePartyInfo->GetItemIdAt(0), 99);
  // The loop walks a copy of the skill list because ForgetSkill changes the hero's list.
  for (int32_t id : std::vector<int32_t>(Hero(1).GetSkills())) Hero(1).ForgetSkill(id);
  for (bool skills : {false, true}) {
    SCOPED_TRACE(skills ? "skills" : "items");
    TGmxListWindow& list = skills ? static_cast<TGmxListWindow&>(Scene->SkillWindow) : Scene->ItemWindow;
    Command(skills ? 1 : 0, skills ? 0 : -1);
    const uint8_t listState = skills ? TGmxMenuScene::msSkillList : TGmxMenuScene::msItemList;
    ASSERT_EQ(Scene->SubState, listState);
    ASSERT_EQ(list.ItemCount, 0);
    EXPECT_TRUE(list.InputActive);
    EXPECT_TRUE(list.CursorShown);
    EXPECT_EQ(list.CursorIndex, 0);
    // Only the repeat mask is set here, which is how held arrow keys move a cursor.
    Press(0, ibRight | ibDown);  // nowhere to go, and no cursor sound
    EXPECT_TRUE(Host.Sounds().empty());
    EXPECT_EQ(list.CursorIndex, 0);
    Press(ibDecide);
    EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
    EXPECT_EQ(Scene->SubState, listState);
    Press(ibCancel);
    ASSERT_EQ(Scene->SubState, TGmxMenuScene::msMain);
  }
}

// The item mask lets heroes 1 and 2 use the scroll but not hero 3. Hero 3 has the highest level,
// so hero 2 (level 9) has to cast the healing skill.
TEST_F(MenuSceneTest, SpecialItemIsCastByTheHighestLevelHeroThatMayUseIt) {
  Party({1, 2, 3});
  Hero(2).Level = 9;
  Hero(3).Level = 20;
  TGmxItemItem& scroll = ItemRec(4);
  scroll.Kind = 9;
  scroll.SkillId = 5;
  scroll.Uses = 1;
  scroll.Heroes.Count = 3;
  scroll.Heroes.Data = {1, 1, 0};  // hero 3 may not use it
  TGmxSkillItem& heal = SkillRec(5);
  heal.Scope = 3;
  heal.AffectsHp = 1;
  heal.SpiritInfluence = 40;  // the caster's spirit decides the amount
  heal.Variance = 0;
  GamePartyInfo->GainItem(4, 1);
  Hero(1).Hp = 1;
  const int32_t byHero2 = Hero(2).CalcSkillEffect(5, Hero(1));
  // Hero 1's own cast heals by a different amount, so the HP check below shows which hero cast the
  // skill.
  ASSERT_NE(byHero2, Hero(1).CalcSkillEffect(5, Hero(1)));
  Command(0);
  Press(ibDecide);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msItemTarget);
  Press(ibDecide);  // on hero 1, whatever the status cursor was on
  EXPECT_EQ(Hero(1).Hp, std::min(1 + byHero2, Hero(1).GetMaxHp()));
  EXPECT_EQ(GamePartyInfo->GetItemCount(4), 0);
}

// Hero 2 starts in the back row and hero 1 is alone in front.
TEST_F(MenuSceneTest, RowCommandKeepsOneHeroInFront) {
  Party({1, 2});
  Hero(2).Row = 1;
  Command(5, 0);  // only hero 1 in front: it stays there
  EXPECT_EQ(Hero(1).Row, 0);
  Command(5, 1);  // hero 2 comes forward
  EXPECT_EQ(Hero(2).Row, 0);
  EXPECT_EQ(Hero(2).RequestedRow, 0);
  Command(5, 0);  // two in front: hero 1 steps back
  EXPECT_EQ(Hero(1).Row, 1);
}

// The accessory with HalvesMp turns the cost of 5 into 3, since the odd half is rounded up, so 20
// MP drops to 17.
TEST_F(MenuSceneTest, HalvedFixedCostShowsAndSpendsTheOddHalfRoundedUp) {
  Party({1});
  TGmxItemItem& ring = ItemRec(9);
  ring.Kind = 5;
  ring.HalvesMp = 1;
  Hero(1).Equipment[TGmxgPlayerItem::slAccessory] = 9;
  TGmxSkillItem& heal = SkillRec(1);
  heal.Name = "Heal";
  heal.MpCost = 5;
  heal.Scope = 3;
  heal.AffectsHp = 1;
  heal.BaseEffect = 10;
  Hero(1).LearnSkill(1);
  Hero(1).Hp = 1;
  Hero(1).Mp = 20;
  Command(1, 0);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msSkillList);
  Press(ibDecide);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msSkillTarget);
  EXPECT_EQ(Hero(1).GetSkillMpCost(heal), 3);  // shown as paid: the odd cost halved upward
  Press(ibDecide);
  EXPECT_GT(Hero(1).Hp, 1);
  EXPECT_EQ(Hero(1).Mp, 17);
}

// The target window: one bar over the whole party, one over the hero who
// was chosen, or a cursor over each hero; the same for skills and items.
TEST_F(MenuSceneTest, TargetWindowFollowsTheScope) {
  struct Case {
    const char* what;
    bool item;
    int itemKind, wholeParty, scope;
    // `count` is the number of cursor rows, `height` is the height of one bar, and `topMargin` is
    // where the first bar starts. Each hero row is 58 pixels, so a bar over all three heroes is
    // 58*3-10 = 164 high, and a bar over hero 2 alone starts at 58+8 = 66.
    int count, height, topMargin;
  };
  const Case cases[] = {
      {"skill on one ally", false, 0, 0, 3, 3, 48, 8},
      {"skill on the user", false, 0, 0, 2, 1, 48, 58 + 8},
      {"skill on the party", false, 0, 0, 4, 1, 58 * 3 - 10, 8},
      {"potion on one ally", true, 6, 0, 0, 3, 48, 8},
      {"potion on the party", true, 6, 1, 0, 1, 58 * 3 - 10, 8},
      {"scroll on the user", true, 9, 0, 2, 1, 48, 58 + 8},
      {"scroll on the party", true, 9, 0, 4, 1, 58 * 3 - 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from a fresh fixture and scene, so the record changes from one case
    // do not carry into the next.
    TearDown();
    SetUp();
    Party({1, 2, 3});
    TGmxSkillItem& skill = SkillRec(5);
    skill.Scope = c.scope;
    skill.AffectsHp = 1;
    if (c.item) {
      TGmxItemItem& item = ItemRec(4);
      item.Kind = c.itemKind;
      item.WholeParty = c.wholeParty;
      item.HpAmount = 10;
      item.SkillId = 5;
      item.Uses = 1;
      GamePartyInfo->GainItem(4, 1);
      Scene->Update();
      // The status cursor is set on hero 2 before the item command, so "the user" of a scroll
      // means hero 2 and its bar starts at 66.
      Scene->StatusWindow.SetCursor(1);
      Command(0);
      Press(ibDecide);
      ASSERT_EQ(Scene->SubState, TGmxMenuScene::msItemTarget);
    } else {
      Hero(2).LearnSkill(5);
      Hero(2).Mp = 20;
      // Hero 2 uses the skill, so a user-scope bar lands on the second row here too.
      Command(1, 1);
      Press(ibDecide);
      ASSERT_EQ(Scene->SubState, TGmxMenuScene::msSkillTarget);
    }
    EXPECT_EQ(Scene->TargetWindow.ItemCount, c.count);
    EXPECT_EQ(Scene->TargetWindow.ItemHeight, c.height);
    EXPECT_EQ(Scene->TargetWindow.TopMargin, c.topMargin);
  }
}

// Both maxima of the target list stand in one column: with the same numbers
// on the HP and the MP line, the numbers' pixels are the same.
TEST_F(MenuSceneTest, TargetListLinesUpTheMaxima) {
  Party({1});
  TGmxgPlayerItem& h = Hero(1);
  // Raising the MP maximum to the HP maximum makes both lines draw the same digits. Staying under
  // 1000 keeps the digit count that the fixed column assumes.
  h.MaxMpBonus = h.GetMaxHp() - h.GetMaxMp();
  ASSERT_EQ(h.GetMaxMp(), h.GetMaxHp());
  ASSERT_LT(h.GetMaxMp(), 1000);
  h.Hp = h.Mp = h.GetMaxHp();
  TGmxItemItem& potion = ItemRec(4);
  potion.Kind = 6;
  potion.HpAmount = 10;
  GamePartyInfo->GainItem(4, 1);
  Scene->Update();
  Command(0);
  Press(ibDecide);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msItemTarget);
  const TNimbusSheet& c = Scene->TargetWindow.Contents;
  int ink = 0, differ = 0;
  // Rows 24 to 39 hold the HP line and rows 40 to 55 the MP line. From x = 122 to the right edge
  // the maxima are drawn, and each pixel there must match the one on the other line.
  for (int i = 0; i < 16; ++i) {
    for (int x = 122; x < c.Width(); ++x) {
      const uint8_t hp = c.ScanLine(24 + i)[x], mp = c.ScanLine(40 + i)[x];
      ink += hp != 0;
      differ += hp != mp;
    }
  }
  // Requiring some ink rules out a pass where both lines are blank.
  EXPECT_GT(ink, 0);
  EXPECT_EQ(differ, 0);
}

// Cancelling the target window brings back the list where its cursor stood.
TEST_F(MenuSceneTest, ListComesBackWhereItsCursorStood) {
  for (bool skills : {false, true}) {
    SCOPED_TRACE(skills ? "skills" : "items");
    TearDown();
    SetUp();
    Party({1});
    // Five potions and five healing skills give each list enough entries for the cursor to stand
    // on index 3.
    for (int32_t id = 1; id <= 5; ++id) {
      TGmxItemItem& potion = ItemRec(id);
      potion.Kind = 6;
      potion.HpAmount = 10;
      GamePartyInfo->GainItem(id, 1);
      TGmxSkillItem& heal = SkillRec(id);
      heal.Scope = 3;
      heal.AffectsHp = 1;
      Hero(1).LearnSkill(id);
    }
    Hero(1).Mp = 99;
    TGmxListWindow& list = skills ? static_cast<TGmxListWindow&>(Scene->SkillWindow) : Scene->ItemWindow;
    Command(skills ? 1 : 0, skills ? 0 : -1);
    list.SetCursor(3);
    Press(ibDecide);
    ASSERT_EQ(Scene->SubState, skills ? TGmxMenuScene::msSkillTarget : TGmxMenuScene::msItemTarget);
    Press(ibCancel);
    ASSERT_EQ(Scene->SubState, skills ? TGmxMenuScene::msSkillList : TGmxMenuScene::msItemList);
    EXPECT_EQ(list.CursorIndex, 3);
    EXPECT_TRUE(list.InputActive);
  }
}

// Scope 0 targets enemies. From the menu it is refused with the buzzer, the list stays open and no
// MP is spent.
TEST_F(MenuSceneTest, SkillOfEnemyScopeIsRefused) {
  Party({1});
  TGmxSkillItem& fire = SkillRec(2);
  fire.Scope = 0;
  fire.AffectsHp = 1;
  Hero(1).LearnSkill(2);
  Hero(1).Mp = 20;
  Command(1, 0);
  Press(ibDecide);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msSkillList);
  EXPECT_EQ(Hero(1).Mp, 20);
}

TEST_F(MenuSceneTest, BookOnAHeroWhoKnowsTheSkillIsKept) {
  Party({1, 2});
  TGmxItemItem& book = ItemRec(3);
  book.Kind = 7;
  book.SkillId = 4;
  GamePartyInfo->GainItem(3, 1);
  Hero(1).LearnSkill(4);
  Command(0);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msItemList);
  Press(ibDecide);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msItemTarget);
  Press(ibDecide);  // hero 1 knows it
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  EXPECT_EQ(GamePartyInfo->GetItemCount(3), 1);
  // A hero at 0 HP is refused the same way as one who already knows the skill, and the book stays
  // in the inventory.
  Hero(2).Hp = 0;  // a fallen hero learns nothing either
  Scene->TargetWindow.SetCursor(1);
  Press(ibDecide);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  Hero(2).Hp = 10;
  Press(ibDecide);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssItemUse}));
  EXPECT_TRUE(Hero(2).HasSkill(4));
  EXPECT_EQ(GamePartyInfo->GetItemCount(3), 0);
}

TEST_F(MenuSceneTest, EquipmentPreviewsAndRestoresExactlyOnCancel) {
  Party({1});
  // The sword's second argument is 10 and the stick's is 3, which gives the +7 attack preview
  // checked below.
  Weapon(5, 10).Name = "Sword";
  Weapon(6, 3).Name = "Stick";
  GamePartyInfo->GainItem(5, 1);
  Hero(1).Equipment = {6, 0, 0, 0, 0};
  const int32_t attack = Hero(1).GetAttack();
  Command(2, 0);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msEquipment);
  TGmxEquipWindow& w = Scene->EquipWindow;
  Press(ibDecide);  // the weapon slot
  ASSERT_TRUE(w.InputActive);
  // The preview of the choice under the cursor appears only on the Update after the slot is
  // opened.
  Scene->Update();  // the preview of the first choice
  ASSERT_EQ(w.ChoiceAt(w.CursorIndex), 5);
  EXPECT_EQ(Hero(1).GetAttack(), attack + 7);
  EXPECT_EQ(Hero(1).Equipment[0], 5);
  EXPECT_EQ(GamePartyInfo->GetItemCount(5), 1);  // the inventory is not touched
  // Cancel restores all five slots exactly as they were, not just the weapon.
  Press(ibCancel);
  EXPECT_EQ(Hero(1).Equipment, (std::array<int32_t, 5>{6, 0, 0, 0, 0}));
  EXPECT_EQ(Hero(1).GetAttack(), attack);
  Press(ibDecide);
  Scene->Update();
  Press(ibDecide);  // equipped for real
  EXPECT_EQ(Hero(1).Equipment[0], 5);
  EXPECT_EQ(GamePartyInfo->GetItemCount(5), 0);
  EXPECT_EQ(GamePartyInfo->GetItemCount(6), 1);
  // With the equipment locked, opening a slot is refused with the buzzer.
  Hero(1).LockEquipment = 1;
  Press(ibDecide);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  Press(ibCancel);
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msMain);
}

TEST_F(MenuSceneTest, OrderCancelledEarlyOrStartedOverThenConfirmed) {
  Party({1, 2, 3});
  Command(6);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msOrder);
  Press(ibCancel);  // nothing placed: the order stays
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msMain);
  EXPECT_EQ(GamePartyInfo->GetMember(0), 1);
  Command(6);
  TGmxSortWindow& w = Scene->SortWindow;
  auto pick = [&](int row) {
    w.SetCursor(row);
    Press(ibDecide);
  };
  // The SortWindow picks heroes one at a time into the new order. Cancel takes back the last pick,
  // and a second pick of the same row buzzes.
  pick(2);
  pick(2);  // already placed
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
  pick(0);
  Press(ibCancel);  // takes hero 1 back
  // After picks 2 and 0, one cancel leaves one hero placed, with hero 1 back among those
  // remaining.
  EXPECT_EQ(w.Placed, 1);
  EXPECT_EQ(w.Remaining[0], 1);
  pick(1);
  pick(0);
  ASSERT_TRUE(w.ConfirmBox.InputActive);
  w.ConfirmBox.SetCursor(1);
  // Row 1 of the confirm box starts the picking over and leaves the party order untouched.
  Press(ibDecide);  // "Annuler": start over
  EXPECT_EQ(w.Placed, 0);
  EXPECT_EQ(GamePartyInfo->GetMember(0), 1);
  pick(2);
  pick(0);
  pick(1);
  // The picks 2, 0 and 1 give the order 3, 1, 2.
  Press(ibDecide);  // "Ok"
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msMain);
  EXPECT_EQ(GamePartyInfo->GetMember(0), 3);
  EXPECT_EQ(GamePartyInfo->GetMember(1), 1);
  EXPECT_EQ(GamePartyInfo->GetMember(2), 2);
}

TEST_F(MenuSceneTest, SaveHandsOverAndComesBackToTheFirstCommand) {
  Party({1});
  GameScenes[scSaveFile] = std::make_unique<TGmxSaveFileScene>(Host);
  TGmxSaveFileScene& save = *SaveFileScene();
  // Row 3 is the save command. It hands over to the save scene in save mode and marks that scene
  // to return to the menu.
  Command(3);
  EXPECT_EQ(GameSystem->SceneNumber, scSaveFile);
  EXPECT_EQ(save.SaveMode, 1);
  EXPECT_EQ(save.ReturnToMenu, 1);
  GameSystem->SceneNumber = scMenu;
  // Coming back from the save scene puts the command cursor on row 0 and clears the return flag.
  Scene->Update();
  EXPECT_EQ(Scene->CommandWindow.CursorIndex, 0);
  EXPECT_EQ(save.ReturnToMenu, 0);
  // With saving not allowed, the same command only buzzes.
  GameSystem->SaveAllowed = 0;
  Command(3);
  EXPECT_EQ(Host.Sounds(), (std::vector<int>{ssBuzzer}));
}

TEST_F(MenuSceneTest, EndGameResetsOnYes) {
  DbVocabulary->SetTerm(151, "Quit?");
  DbVocabulary->SetTerm(152, "Yes");
  DbVocabulary->SetTerm(153, "No way");
  Command(8);
  // The end window is 6 pixels per byte of its widest answer ("No way", 6 bytes) plus 16, and it
  // is centred on x = 160. The prompt box fits the 5 bytes of "Quit?".
  EXPECT_EQ(Scene->EndWindow.Width, 6 * 6 + 16);
  EXPECT_EQ(Scene->EndWindow.X, 160 - (6 * 6 + 16) / 2);
  EXPECT_EQ(Scene->EndWindow.PromptBox.Width, 6 * 5 + 16);
  EXPECT_THROW(Press(ibDecide), TestReset);
}

}  // namespace

namespace {

// Skill kind 1 teleports and kind 2 escapes. Neither needs a target hero, and each spends its MP
// cost when it moves the party.
TEST_F(MenuSceneTest, TeleportAndEscapeSkillsMoveTheParty) {
  AddMap(2, 20, 15);
  Save->NewGame();
  Party({1});
  GameSystem->SceneNumber = scMenu;
  TGmxSkillItem& teleport = SkillRec(1);
  teleport.Kind = 1;
  teleport.MpCost = 3;
  TGmxSkillItem& escape = SkillRec(2);
  escape.Kind = 2;
  escape.MpCost = 2;
  Hero(1).LearnSkill(1);
  Hero(1).LearnSkill(2);
  Hero(1).Mp = 10;
  // This sets the single teleport target, map 2 at (3, 4), so the teleport window lists one entry.
  GameTeleport->SetTarget(2, 3, 4, false, 0);
  TGmxgTeleportItem& out = GameTeleport->GetEscapePoint();
  out.MapId = 2;
  out.X = 7;
  out.Y = 8;

  Command(1, 0);
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msSkillList);
  Press(ibDecide);  // teleport: the list of targets
  ASSERT_EQ(Scene->SubState, TGmxMenuScene::msTeleport);
  EXPECT_EQ(Scene->TeleportWindow.ItemCount, 1);
  Press(ibCancel);
  EXPECT_EQ(Scene->SubState, TGmxMenuScene::msSkillList);
  // The first Decide opens the target list again and the second one takes the only entry.
  Press(ibDecide);
  Press(ibDecide);
  EXPECT_EQ(GameSystem->SceneNumber, scField);
  EXPECT_EQ(GameParty->MapId, 2);
  EXPECT_EQ(GameParty->X, 3);
  EXPECT_EQ(GameParty->Y, 4);
  EXPECT_EQ(Hero(1).Mp, 7);

  GameSystem->SceneNumber = scMenu;
  Command(1, 0);
  Scene->SkillWindow.SetCursor(1);
  // Escape skips any list and moves the party to the escape point (7, 8), taking 2 of the 7 MP
  // left.
  Press(ibDecide);  // escape: out at once
  EXPECT_EQ(GameSystem->SceneNumber, scField);
  EXPECT_EQ(GameParty->X, 7);
  EXPECT_EQ(GameParty->Y, 8);
  EXPECT_EQ(Hero(1).Mp, 5);
}

}  // namespace
