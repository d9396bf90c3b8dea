#pragma once
// The hero (global Hero): the character the player controls, with five followers that walk behind it along
// its trail of recent steps.
#include <array>
#include <cstdint>
#include <vector>

#include "map/character.h"

constexpr int32_t FollowerCount = 5;
// Entries of the trail after a transfer.
constexpr int32_t TrailLength = 100;

// Which trigger kinds (0-4) a check may start.
using TriggerMask = std::array<uint8_t, 5>;

class HeroCharacter : public Character {
 public:
  uint8_t stepped = 0;        // the grid position changed during this update
  uint8_t directFollow = 0;   // formation movement: the followers repeat each step of the hero
  int32_t lastStep = 0;       // the hero's most recent step while formation movement is on (not saved)
  std::vector<Character> followers;

  HeroCharacter();
  explicit HeroCharacter(BeforeSettings);

  void Update();
  void UpdateFollowers();
  void GatherFollowers();
  void RecordTrail(int32_t direction);
  void PlaceAndCenterCamera(int32_t tileX, int32_t tileY);
  void CenterCamera(int32_t tileX, int32_t tileY);
  // Switches formation movement on or off (lastStep starts again at 0).
  void SetDirectFollow(bool on);

  bool CheckEventsHere(const TriggerMask& mask);
  bool CheckEventsInFront(const TriggerMask& mask);
  bool CheckTouchAt(int32_t tx, int32_t ty);
  // The input step of a direction: the touch check at the step's target, then the step with turning.
  void InputStep(int32_t direction);

  bool WriteState() const;
  bool ReadState();

 protected:
  void AfterStep(int32_t direction) override { RecordTrail(direction); }

 private:
  void SetUpHero();
  // Tests one event against a row and a column range.
  bool FrontPass(const TriggerMask& mask, int32_t fx, int32_t fy);
};

// The hero.
extern HeroCharacter Hero;

// The party: member 0 is Hero, 1-5 its followers; null for any other number and for a follower the hero
// does not have. The party command, the party-graphic system strings and the map's queries (which the
// interpreter's character operands go through) all find the party here.
Character* PartyMember(int32_t member);
