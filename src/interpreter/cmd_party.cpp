// The party command: edits the graphic files of the hero and its followers (members 1 to 6), closes gaps,
// hides or shows the party, switches formation movement and remembers or restores the party's files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/interpreter_messages.h"
#include "interpreter/system_state.h"
#include "map/hero_character.h"

namespace {

// Members are numbered from 1, the hero first; each loop runs m from 1 through kMembers, and
// Member(m) hands m - 1 to PartyMember.
constexpr int32_t kMembers = 1 + FollowerCount;

// Option word: bits 0-3 the operation, bits 4-7 the party operation, bit 8 the file name from a variable.
constexpr int32_t kTakeOut = 0;
constexpr int32_t kInsert = 1;
constexpr int32_t kSet = 2;
constexpr int32_t kTakeOutByName = 3;
constexpr int32_t kPartyOperation = 4;
constexpr int32_t kNameFromVariable = 0x100;

// Party operations.
constexpr int32_t kCloseGaps = 0;
constexpr int32_t kEmpty = 1;
constexpr int32_t kGather = 2;
constexpr int32_t kFormationOn = 3;
constexpr int32_t kFormationOff = 4;
constexpr int32_t kHide = 5;
constexpr int32_t kShow = 6;
constexpr int32_t kRemember = 7;
constexpr int32_t kRestore = 8;

// "キャラ操作エラー：「0」人目以下の値が指定されました" / "この指定は「1」人目以上でなければなりません"
constexpr char kMemberTooLow[] =
    "\x83L\x83\x83\x83\x89\x91\x80\x8D\xEC\x83G\x83\x89\x81[\x81\x46\x81u0\x81v\x90l\x96\xDA\x88\xC8\x89\xBA"
    "\x82\xCC\x92l\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
constexpr char kMemberTooLowHint[] =
    "\x82\xB1\x82\xCC\x8Ew\x92\xE8\x82\xCD\x81u1\x81v\x90l\x96\xDA\x88\xC8\x8F\xE3\x82\xC5\x82\xC8\x82\xAF"
    "\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "キャラ操作エラー：「7」人目以上の値が指定されました" / "この指定は「6」人目以下でなければなりません"
constexpr char kMemberTooHigh[] =
    "\x83L\x83\x83\x83\x89\x91\x80\x8D\xEC\x83G\x83\x89\x81[\x81\x46\x81u7\x81v\x90l\x96\xDA\x88\xC8\x8F\xE3"
    "\x82\xCC\x92l\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD";
constexpr char kMemberTooHighHint[] =
    "\x82\xB1\x82\xCC\x8Ew\x92\xE8\x82\xCD\x81u6\x81v\x90l\x96\xDA\x88\xC8\x89\xBA\x82\xC5\x82\xC8\x82\xAF"
    "\x82\xEA\x82\xCE\x82\xC8\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// Member m (1 the hero, 2-6 the followers), or null when the hero holds fewer followers.
Character* Member(int32_t m) { return PartyMember(m - 1); }

// An absent member reads as an empty file name, the same as a member without a graphic, so the
// comparisons and gap closing below treat both alike.
std::string FileOf(int32_t m) {
  const Character* c = Member(m);
  return c ? c->graphicFile : std::string();
}

// A write to an absent member is dropped, so shifts and restores never need to check the party
// size.
void SetFile(int32_t m, const std::string& file) {
  if (Character* c = Member(m)) c->graphicFile = file;
}

// Keeps the non-empty files in member order and packs them from member 1, padding the rest with
// empty names; for example, "", "a", "", "b" becomes "a", "b", "", "".
void CloseGaps() {
  std::vector<std::string> present;
  for (int32_t m = 1; m <= kMembers; ++m) {
    std::string file = FileOf(m);
    if (!file.empty()) present.push_back(std::move(file));
  }
  for (int32_t m = 1; m <= kMembers; ++m) {
    const size_t i = static_cast<size_t>(m - 1);
    SetFile(m, i < present.size() ? present[i] : std::string());
  }
}

// Hide passes 0 and show passes 255; only members present at the time change.
void SetOpacity(int16_t opacity) {
  for (int32_t m = 1; m <= kMembers; ++m) {
    if (Character* c = Member(m)) c->opacity = opacity;
  }
}

// The operation number comes from option bits 4-7, and any value above kRestore does nothing.
void PartyOperation(int32_t operation) {
  std::vector<std::string>& saved = MainInterpreter.savedPartyGraphics;
  switch (operation) {
    case kCloseGaps: CloseGaps(); break;
    case kEmpty:
      for (int32_t m = 1; m <= kMembers; ++m) SetFile(m, std::string());
      break;
    case kGather: Hero.GatherFollowers(); break;
    case kFormationOn: Hero.SetDirectFollow(true); break;
    case kFormationOff: Hero.SetDirectFollow(false); break;
    case kHide: SetOpacity(0); break;
    case kShow: SetOpacity(255); break;
    case kRemember:
      // Resizing first keeps every index m - 1 in range; a restore with nothing remembered finds
      // an empty list and clears every file.
      saved.resize(kMembers);
      for (int32_t m = 1; m <= kMembers; ++m) saved[static_cast<size_t>(m - 1)] = FileOf(m);
      break;
    case kRestore:
      for (int32_t m = 1; m <= kMembers; ++m) {
        const size_t i = static_cast<size_t>(m - 1);
        SetFile(m, i < saved.size() ? saved[i] : std::string());
      }
      break;
    default: break;
  }
}

}  // namespace

// Returns true on every path, so the command never waits, even after an error is reported.
bool EventInterpreter::CharacterOperation() {
  const int32_t options = Arg(1);
  const int32_t operation = options & 0xF;

  // Every follower's sprite reloads its shadow.
  for (Character& follower : Hero.followers) {
    follower.shadowShown = -1;
    // The options list is grown to one entry when empty so that entry 0 can be written; the cast
    // keeps only the low eight bits of partyOptionValue.
    if (follower.options.empty()) follower.options.resize(1);
    follower.options[0] = static_cast<uint8_t>(MainInterpreter.partyOptionValue);
  }

  // Stays 0 for the operations that name no member; the three that name one accept only 1 through
  // kMembers.
  int32_t member = 0;
  if (operation == kTakeOut || operation == kInsert || operation == kSet) {
    member = GetValue(Arg(2));
    if (member < 1) {
      ReportError(kMemberTooLow, kMemberTooLowHint, FormatErrorLocation());
      return true;
    }
    if (member > kMembers) {
      ReportError(kMemberTooHigh, kMemberTooHighHint, FormatErrorLocation());
      return true;
    }
  }

  std::string file;
  if (operation == kInsert || operation == kSet || operation == kTakeOutByName) {
    if (options & kNameFromVariable) {
      file = GetString(Arg(3));
      // When operand 3 names no string variable, it is read as a variable whose value gives the
      // string variable's ID.
      if (file == kNoStringText) file = GetString(GetValue(Arg(3)));
    } else {
      file = StringArg(0);
    }
  }

  switch (operation) {
    case kTakeOut: SetFile(member, std::string()); break;
    case kInsert:
      // Copies run from the back so each file moves before its slot is overwritten, and the last
      // member's file falls off; inserting X at 2 into A, B, C, D, E, F gives A, X, B, C, D, E.
      for (int32_t m = kMembers - 1; m >= member; --m) SetFile(m + 1, FileOf(m));
      SetFile(member, file);
      break;
    case kSet: SetFile(member, file); break;
    case kTakeOutByName:
      for (int32_t m = 1; m <= kMembers; ++m) {
        // Every member whose file matches is cleared, not only the first.
        if (FileOf(m) == file) SetFile(m, std::string());
      }
      break;
    case kPartyOperation: PartyOperation((options >> 4) & 0xF); break;
    default: break;
  }
  return true;
}
