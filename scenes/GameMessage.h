// The message window that shows the events' texts, the pool of further lines
// waiting for it, and the two as the interpreters see them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/GameWindows.h"
#include "script/LGD_Scripter.h"

// The message window: pages of up to four lines revealed character by
// character, with backslash codes for colour, speed, waits and values, an
// optional face, choices, number input and a small gold window.
class TGmxMessageWindow : public TGmxWindow {
 public:
  // Where a choice writes the chosen index.  The interpreter hands a writer
  // that checks its frame is still there; an empty one on a choice page is
  // a fault of the caller.
  using TResultTarget = std::function<void(int)>;

  explicit TGmxMessageWindow(TGmxSceneHost& host);

  // Plain use in battle: one line across the top, no animation.
  void Reset();
  void BeginPage();
  int LineCount() const { return int(Lines.size()); }
  void AddLine(std::string_view text);
  void AddChoice(std::string_view text);
  void ShowGoldWindow();
  // Reads "[n]" at `pos` (moving past it); -1 without "[" or an integer.
  // `terminated` tells whether a "]" closed it.
  static int ReadCodeNumber(std::string_view text, size_t& pos);
  void UpdateNumberInput();
  // Every page line has been revealed.
  bool PageComplete() const { return LineIndex >= LineCount(); }
  bool NumberInputRunning() const { return NumberDigits > 0 && InputActive; }

  void Update() override;
  void Draw() override;
  void Hide() override;
  bool Close() override;

  // The number input's digits: 0 or fewer is none; no int32 has more than 10.
  static constexpr int MaxNumberDigits = 10;

  TGmxGoldWindow GoldWindow;
  std::vector<std::string> Lines;
  int LineIndex = 0;
  int CharIndex = 0;
  int PenX = 0;
  int Position = 0;
  int Colour = 0;
  int Speed = 1;
  int Wait = 0;
  bool KeyWait = false;
  bool NoKeyClose = false;
  int CancelValue = 0;
  TResultTarget ResultTarget;
  int NumberValue = 0;
  int NumberDigits = 0;
  int NumberVariable = 0;
  bool PriceCheck = false;
  int Price = 0;
  bool KeptOpen = false;

 private:
  void ClearPage();
  bool FaceOnLeft() const;
  bool FaceShown() const;
  void NextLine(bool& instant);
  void CompletePage();
  // The parts of Update: the text revealed a piece at a time with its
  // control codes, and the choice's keys once the page is complete.
  void RevealText();
  bool RunControlCode(const std::string& line, bool& instant);
  size_t PieceLength(std::string_view line, size_t at) const;
  // Where the text starts and the last pen x drawn, which a face moves.
  struct TPen {
    int Left, Limit;
  };
  bool ShowPiece(const TPen& pen, std::string_view piece, size_t consumed, bool& instant);
  void UpdateChoice(uint32_t pressed);
  void StartNumberInput();
  std::string NumberText() const;
  void WriteResult(int value);
  std::string Expand(std::string_view text, bool names) const;
};

// A first-in first-out queue of further message lines (level-up and
// class-change texts, battle messages); an empty line marks a page break.
class TGmxMessagePool {
 public:
  void Add(std::string line) { FLines.push_back(std::move(line)); }
  std::string Pop();
  int Count() const { return int(FLines.size()); }
  void Clear() { FLines.clear(); }

 private:
  std::deque<std::string> FLines;
};

// The message window and its pool as the interpreters see them.
class TGmxMessageScreen final : public TGmxgMessageScreen {
 public:
  TGmxMessageScreen(TGmxMessageWindow& window, TGmxMessagePool& pool) : FWindow(window), FPool(pool) {}
  bool IsVisible() const override { return FWindow.IsVisible(); }
  int32_t ClosingStage() const override { return FWindow.ClosingStage; }
  bool IsClosingMessagePage() const override;
  void Close() override { FWindow.Close(); }
  void BeginPage() override { FWindow.BeginPage(); }
  void Reset() override { FWindow.Reset(); }
  void AddLine(const std::string& text) override { FWindow.AddLine(text); }
  int32_t PageLineCount() const override { return FWindow.LineCount(); }
  void AddChoice(const std::string& text) override { FWindow.AddChoice(text); }
  void SetChoiceResult(int32_t cancelValue, const TGmxgResultHandle& result) override;
  void SetNumberInput(int32_t digits, int32_t variable) override;
  bool PoolHasLines() const override { return FPool.Count() > 0; }
  std::string PopPoolLine() override { return FPool.Pop(); }
  void AddPoolLine(const std::string& line) override { FPool.Add(line); }
  bool InnPending() const override { return FInnPending; }
  void SetInnPending(int32_t price) override;
  int32_t InnPrice() const override { return FWindow.Price; }
  void ClearInnPending() override { FInnPending = false; }

 private:
  TGmxMessageWindow& FWindow;
  TGmxMessagePool& FPool;
  bool FInnPending = false;
};

// Created and freed by the main program.
extern std::unique_ptr<TGmxMessagePool> MessagePool;
extern std::unique_ptr<TGmxMessageWindow> MessageWindow;
