// Everything that stands and moves on the running map: the party, the
// vehicles and the live map events.  Tile position, direction and facing,
// the step in progress, speed and frequency, the move route, animation,
// jumps, flash and sprite, and the collision rules between characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/Catalog.h"
#include "data/LD_EventScript.h"

class TNimbusBoard;

class TGmxgCharacter : public TCatalogItem {
 public:
  // Tables by frequency 1..8 and speed 1..6.
  static int32_t MaxStopFor(int32_t frequency);
  static int32_t AnimMovePeriod(int32_t speed);
  static int32_t AnimStandPeriod(int32_t speed);
  static int32_t SpinPeriod(int32_t speed);
  static int32_t WalkStep(int32_t speed);
  static int32_t JumpStep(int32_t speed);
  static constexpr int32_t JumpMarker = 2147483647;

  uint8_t Active{};
  int32_t MapId{};
  int32_t X{}, Y{};
  uint8_t Direction{};
  uint8_t Facing{};
  int32_t AnimFrame{};
  int32_t Transparency{};
  int32_t StepLeft{};
  int32_t Frequency{};
  int32_t SavedFrequency{};
  uint8_t NoOverlap{};
  uint8_t AnimType{};
  uint8_t FacingLocked{};
  int32_t Speed{};
  TGmxMoveRoute Route;
  uint8_t RouteOverriding{};
  int32_t RouteIndex{};
  uint8_t RouteDone{};
  uint8_t Hidden{};
  uint8_t ThroughByRoute{};
  uint8_t AnimPaused{};
  int32_t StopCount{};
  int32_t AnimCount{};
  int32_t MaxStopCount{};
  uint8_t Jumping{};
  int32_t JumpOriginX{}, JumpOriginY{};
  uint8_t Suspended{};
  uint8_t Flying{};
  int32_t SpriteIndex{};
  uint8_t Updated{};
  int32_t TileSlot = -1;  // its place in the map's index of characters by tile
  int32_t FlashRed{}, FlashGreen{}, FlashBlue{};
  double FlashLevel{};
  int32_t FlashFrames{};

  TGmxgCharacter() { TGmxgCharacter::Clear(); }
  // The table's defaults of this record and of the derived one, facing down
  // on the same layer as the party.
  void Clear() override;
  void DescribeField(TCatalogFields& f) override;

  virtual bool IsOnScreen();
  virtual bool CollidesWith(TGmxgCharacter& other, bool tileBlocks);
  virtual bool CanMoveTo(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
  virtual void Move(int32_t direction);
  virtual void AdvanceStep(int32_t amount);
  virtual void UpdateAnimation();
  virtual void UpdateSelf() {}
  virtual void UpdateFacing();
  virtual void SetSprite(const std::string& name, int32_t index);
  virtual void SetPosition(int32_t map, int32_t x, int32_t y);
  virtual void Update();
  virtual void Draw(TNimbusBoard& board);

  void StartFlash(int32_t r, int32_t g, int32_t b, double level, int32_t frames);
  void ForceMoveRoute(const uint8_t* block, int32_t length, int32_t frequency, bool repeat, bool skippable);
  void ForceMoveRoute(const TGmxMoveRoute& route, int32_t frequency);
  void CancelMoveRoute();
  void ExecuteMoveRoute(TGmxMoveRoute& route, int32_t& index, bool overriding);
  // True when the jump started.
  bool Jump(int32_t x, int32_t y);
  void TurnToward(int32_t x, int32_t y);
  void TurnLeft();
  void TurnRight();
  void TurnAround();
  void TurnLeftOrRight();
  void TurnRandom();
  void TurnTowardParty();
  void TurnAwayFromParty();
  int32_t GetScreenX() const;
  int32_t GetScreenY() const;
  int32_t GetTerrainId() const;
  int32_t GetJumpHeight() const;
  int32_t GetDepth() const;
  bool IsAtSamePlace(const TGmxgCharacter& other) const;
  int32_t GetPassBit(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) const;
  void SetHidden(bool value);
  bool IsMoving() const { return StepLeft > 0; }

  // Layer, through and the sprite's name decide whether a map event is a
  // tile sprite that the map's passability reads: they change only through
  // these setters, which keep the map's index of tile sprites current.
  uint8_t Layer() const { return FLayer; }
  void SetLayer(uint8_t value);
  uint8_t Through() const { return FThrough; }
  void SetThrough(uint8_t value);
  const std::string& SpriteName() const { return FSpriteName; }
  // The name alone, its sheet not loaded (SetSprite loads it).
  void SetSpriteName(const std::string& name);

 protected:
  // Table indexes and ranges from a save are brought inside.
  void AfterLoad(TMemoryStream& stream) override;
  // Whether a character standing on the wrapped tile blocks this one; each
  // one there is updated first.
  bool BlockedAt(int32_t tx, int32_t ty, bool tileBlocks);
  // Runs the route command at `index`; true when the index advanced.
  bool RunRouteCommand(TGmxMoveRoute& route, int32_t& index);
  void DrawAt(TNimbusBoard& board, int32_t x, int32_t y);

 private:
  void NoteLook();
  // The route commands by kind. Those given the index move it on
  // themselves; for the others RunRouteCommand does. `table` is the
  // frequency's wait between commands.
  void TurnByRouteCode(int32_t code);
  bool RouteMove(TGmxMoveRoute& route, int32_t& index, int32_t code, int32_t table);
  void RouteTurn(int32_t code, int32_t table);
  bool RouteJump(TGmxMoveRoute& route, int32_t& index, int32_t table);
  void RouteSound(const TGmxMoveRouteItem& cmd);
  void RouteSetting(const TGmxMoveRouteItem& cmd);
  uint8_t FLayer{};
  uint8_t FThrough{};
  std::string FSpriteName;
};

// A live map event as the world sees it; the map events' own unit (script/)
// gives it its pages, conditions and scripts.
class TGmxgEventBase : public TGmxgCharacter {
 public:
  virtual bool HasActivePage() const = 0;
  // The active page's start trigger (0 decision key, 1 party touch, 2 event
  // touch, 3 auto-start, 4 parallel).
  virtual int32_t Trigger() const = 0;
  // Asks the main interpreter to start the event (started by the decision
  // key or not); true when the request was made.
  virtual bool Start(bool byKey) = 0;
  // A start request waits for the main interpreter.
  virtual bool IsStarting() const = 0;
  // Chooses the active page again by the pages' conditions.
  virtual void RefreshPage() = 0;
};

// What the world asks of the map events, the common events and the map's
// interpreter, which live above it (script/).  Set once (GameEventLinks).
class TGmxgEventLinks {
 public:
  virtual ~TGmxgEventLinks() = default;
  // The live event for map event `id` of the loaded map file.
  virtual std::unique_ptr<TGmxgEventBase> NewMapEvent(int32_t id) = 0;
  // Every map event chooses its page again.
  virtual void RefreshPages() = 0;
  // The map's interpreter runs an event.
  virtual bool InterpreterRunning() = 0;
  // An auto-start common event waits for the map's interpreter.
  virtual bool CommonEventReady() = 0;
  // The party entered a map: no script may touch the old map's events.
  virtual void MapChanged() = 0;
};

extern TGmxgEventLinks* GameEventLinks;
// GameEventLinks; raises when it was not set.
TGmxgEventLinks& EventLinks();
