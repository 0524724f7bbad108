// A desk for the handlers without a window, for the tests and the fuzz targets: the entry box
// is a script of texts, every message is recorded as the handler gave it, and questions are
// answered from a queue (No once it runs out), with a hook that runs while a question waits,
// as another click would.
//
//   ScriptedDesk desk;
//   desk.SetBook("青石巷");            // UTF-8; SetBookBytes takes any GBK bytes as they are
//   desk.AnswerNext(kResultYes);
//   SetDesk(&desk);
//   FeikuSearch();
//   desk.shown()[0].Utf8();            // "沈知秋 - 青石巷.txt"
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sites/desk.h"
#include "text/gbk.h"
#include "text/text.h"

namespace pagewick::testing {

struct ShownMessage {
  Text message;  // GBK, as the handler gave it
  int32_t flags = 0;
  std::optional<Text> title;  // none when the default title was asked for

  // The message and the title in UTF-8, for readable assertions; no title gives "".
  std::string Utf8() const { return TextToUtf8(message); }
  std::string TitleUtf8() const { return title ? TextToUtf8(*title) : std::string(); }
};

class ScriptedDesk : public Desk {
 public:
  // The entry box's text, from UTF-8 or as bytes.
  void SetBook(const std::string& utf8) { book_ = TextFromUtf8(utf8); }
  void SetBookBytes(Text gbk) { book_ = std::move(gbk); }
  // From the read after `reads` on, the entry box holds `utf8`.
  void ChangeBookAfterReads(int reads, const std::string& utf8) {
    changeAfter_ = reads;
    later_ = TextFromUtf8(utf8);
  }
  void SetRunDirectory(const std::string& utf8) { runDirectory_ = TextFromUtf8(utf8); }
  void AnswerNext(int32_t result) { answers_.push_back(result); }
  // Runs (once) while the next question waits, before it is answered.
  void WhileQuestionWaits(std::function<void()> action) { whileWaiting_ = std::move(action); }

  const std::vector<ShownMessage>& shown() const { return shown_; }
  int bookReads() const { return reads_; }

  Text BookText() override {
    ++reads_;
    return (changeAfter_ >= 0 && reads_ > changeAfter_) ? later_ : book_;
  }
  int32_t ShowMessage(const Text& message, int32_t flags,
                      const std::optional<Text>& title) override {
    shown_.push_back({message, flags, title});
    if ((flags & 0x0F) == 0) return kResultOk;
    // The answer is taken first: a search run while this question waits asks its own.
    int32_t answer = kResultNo;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (whileWaiting_) std::exchange(whileWaiting_, nullptr)();
    return answer;
  }
  Text RunDirectory() override { return runDirectory_; }

 private:
  Text book_;
  Text later_;
  int changeAfter_ = -1;
  int reads_ = 0;
  Text runDirectory_;
  std::deque<int32_t> answers_;
  std::function<void()> whileWaiting_;
  std::vector<ShownMessage> shown_;
};

}  // namespace pagewick::testing
