#pragma once
// A small game that plays a scenario set headless: its one autorun common event registers the set
// "DataOfficial", parses it, queues the automatic events, publishes the free events, runs every queued
// event, then starts and runs one free event. Common events 45 and 46 append what they are given to
// "scenario_log.txt" in the game folder, one line per call; event 46 picks the second choice when the
// choices are shown.
#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"

// Writes a scenario text file: the lines, given in UTF-8, as Shift-JIS joined by CR LF.
bool WriteScenarioTextFile(const std::filesystem::path& path, const std::vector<std::string>& utf8Lines);

// The game's changeable database: characters (type 0: 主人公, 太郎, 花子), their parameters (type 2: 太郎's
// 筋力 7, 花子's 魅力 4), event records (17, empty), places (19: 校庭, 教室) and the published free events
// (20: content 0 an integer, 1-99 texts; two records).
Database ScenarioVariableDatabase();

// Writes the whole game folder (Game.dat, Game.ini, the data folder with the set). False on a write
// failure.
bool WriteScenarioGame(const std::filesystem::path& folder);

// The file the common events write, relative to the game folder.
inline constexpr char kScenarioLogFile[] = "scenario_log.txt";
