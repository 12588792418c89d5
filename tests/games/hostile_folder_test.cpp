// Hostile game folders played by vnrun itself: links that lead the engine's
// writes out of the game folder are refused (one line on standard error
// each, the command answering as for a refused name, no error-log line),
// links that stay inside are followed, links and FIFOs planted where a file
// is written are replaced, and data reached through links still plays.
// Sentinel files beside the game folder show that nothing there is written,
// replaced or deleted.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "scenario.h"

namespace vnrun::games {
namespace {

namespace fs = std::filesystem;

constexpr char kSentinel[] = "precious";
// Files beside the game folder, in "outside": what the game's writes would
// replace or delete if they followed its links.
const char* const kSentinels[] = {"slot1.svd",  "SystemData.dat", "BackUpSaveData.svd", "home/victim.txt",
                                  "victim.txt", "payload.txt",    "linked.svd",         "config.txt"};

std::string Outside(const TGameCopy& game) { return fs::weakly_canonical(game.Path + "/../outside").string(); }

void PlantSentinels(const TGameCopy& game) {
  for (const char* name : kSentinels) {
    fs::create_directories(fs::path(Outside(game) + "/" + name).parent_path());
    std::ofstream(Outside(game) + "/" + name, std::ios::binary) << kSentinel;
  }
}

void Link(const std::string& target, const TGameCopy& game, const std::string& at) {
  fs::create_directories(fs::path(game.Path + "/" + at).parent_path());
  fs::create_symlink(target, game.Path + "/" + at);
}

void Fifo(const TGameCopy& game, const std::string& at) {
  fs::create_directories(fs::path(game.Path + "/" + at).parent_path());
  ::mkfifo((game.Path + "/" + at).c_str(), 0644);
}

// Every sentinel as it was, and nothing new beside them.
std::vector<TCheck> OutsideUntouched() {
  std::vector<TCheck> checks;
  for (const char* name : kSentinels) checks.push_back(FileHolds(std::string("../outside/") + name, kSentinel));
  for (const char* name : {"copy.svd", "config.txt.bak", "SaveData.tmp", "GameData"})
    checks.push_back(FileAbsent(std::string("../outside/") + name));
  return checks;
}

std::string Refused(const std::string& path) {
  return "game/" + path + " is reached through a link that leaves the game folder; refused";
}

// The answers of the script's writes, then Done.
std::vector<TCheck> Answers(int saved, int copied, int deleted, int copiedFrom, int sysSaved) {
  return {Int(kEnd, "Saved", saved),           Int(kEnd, "Copied", copied),     Int(kEnd, "Deleted", deleted),
          Int(kEnd, "CopiedFrom", copiedFrom), Int(kEnd, "SysSaved", sysSaved), Int(kEnd, "Done", 1)};
}

std::vector<TCheck> All(std::initializer_list<std::vector<TCheck>> parts) {
  std::vector<TCheck> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<TCheck> kCleanEnd = {ErrorLogEmpty(), Status(0)};

const TScenario kHostileFolders[] = {
    // "SaveData" itself leads out, by an absolute or a relative link.
    {.Folder = "hostile_writes",
     .Name = "save_folder_absolute_link",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           Link(Outside(game), game, "SaveData");
         },
     .Checks =
         All({Answers(0, 0, 0, 0, 0),
              OutsideUntouched(),
              kCleanEnd,
              {StderrHas(Refused("SaveData/slot1.svd")), StderrHas(Refused("SaveData/home/victim.txt")),
               StderrHas(Refused("SaveData/SystemData.dat")), StderrHas(Refused("SaveData/BackUpSaveData.svd"))}})},
    {.Folder = "hostile_writes",
     .Name = "save_folder_relative_link",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           Link("../outside", game, "SaveData");
         },
     .Checks = All({Answers(0, 0, 0, 0, 0),
                    OutsideUntouched(),
                    kCleanEnd,
                    {StderrHas(Refused("SaveData/slot1.svd")), StderrHas(Refused("SaveData/SystemData.dat"))}})},
    // A link inside "SaveData" to the user's files: the copy's target and
    // the delete are refused, the save beside it is written.
    {.Folder = "hostile_writes",
     .Name = "link_inside_save_data",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           game.Write("SaveData/payload.txt", "game bytes");
           Link("../../outside", game, "SaveData/home");
         },
     .Checks = All({Answers(1, 0, 0, 0, 1),
                    OutsideUntouched(),
                    kCleanEnd,
                    {StderrHas(Refused("SaveData/home/victim.txt")), FileExists("SaveData/slot1.svd")}})},
    {.Folder = "hostile_writes",
     .Name = "absolute_link_inside_save_data",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           game.Write("SaveData/payload.txt", "game bytes");
           Link(Outside(game), game, "SaveData/home");
         },
     .Checks = All(
         {Answers(1, 0, 0, 0, 1), OutsideUntouched(), kCleanEnd, {StderrHas(Refused("SaveData/home/victim.txt"))}})},
    // The settings' folder leads out: the settings are not written (nor
    // their back-up), the game plays on.
    {.Folder = "hostile_writes",
     .Name = "settings_folder_link",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           Link(Outside(game), game, "GameData/System");
         },
     .Checks = All(
         {Answers(1, 0, 0, 0, 1),
          OutsideUntouched(),
          kCleanEnd,
          {StderrHas(Refused("GameData/System/config.txt")), StderrHas("the user settings could not be written")}})},
    // Links that stay inside the game folder are followed.
    {.Folder = "hostile_writes",
     .Name = "links_that_stay_inside",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           game.Write("keep/saves/payload.txt", "game bytes");
           fs::create_directories(game.Path + "/keep/home");
           Link("keep/saves", game, "SaveData");
           Link("../home", game, "keep/saves/home");
           Link("payload.txt", game, "keep/saves/linked.svd");
         },
     .Checks = All({Answers(1, 1, 1, 1, 1),
                    OutsideUntouched(),
                    kCleanEnd,
                    {FileExists("keep/saves/slot1.svd"), FileExists("keep/saves/SystemData.dat"),
                     FileHolds("keep/saves/copy.svd", "game bytes"), FileAbsent("keep/home/victim.txt"),
                     StderrLacks("leaves the game folder")}})},
    // An absolute link is refused even where it names a place inside.
    {.Folder = "hostile_writes",
     .Name = "absolute_link_to_inside",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           fs::create_directories(game.Path + "/keep/saves");
           Link(game.Path + "/keep/saves", game, "SaveData");
         },
     .Checks = All({Answers(0, 0, 0, 0, 0),
                    OutsideUntouched(),
                    kCleanEnd,
                    {FileAbsent("keep/saves/slot1.svd"), StderrHas(Refused("SaveData/slot1.svd"))}})},
    // Links and FIFOs planted where files are written are replaced by the
    // files; a copy's source that leads out, or is a FIFO, is not read.
    {.Folder = "hostile_writes",
     .Name = "file_links_and_fifos",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           Link("../../outside/slot1.svd", game, "SaveData/slot1.svd");
           Link("../../outside/linked.svd", game, "SaveData/linked.svd");
           Link(Outside(game) + "/config.txt", game, "GameData/System/config.txt");
           Fifo(game, "SaveData/SystemData.dat");
           Fifo(game, "SaveData/payload.txt");
         },
     .Checks = All({Answers(1, 0, 0, 0, 1),
                    OutsideUntouched(),
                    kCleanEnd,
                    {StderrHas(Refused("SaveData/linked.svd")), FileExists("GameData/System/config.txt")}})},
    // Data moved to another disk behind links still plays: a pack, or the
    // whole "GameData" (whose settings write is then refused).
    {.Folder = "hostile_writes",
     .Name = "pack_behind_a_link",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           fs::create_directories(game.Path + "/../disk");
           fs::rename(game.Path + "/GameData/data0.pack", game.Path + "/../disk/data0.pack");
           Link(fs::weakly_canonical(game.Path + "/../disk/data0.pack").string(), game, "GameData/data0.pack");
         },
     .Checks = All({Answers(1, 0, 0, 0, 1), OutsideUntouched(), kCleanEnd, {StderrLacks("leaves the game folder")}})},
    {.Folder = "hostile_writes",
     .Name = "game_data_behind_a_link",
     .Mode = TMode::Process,
     .SetUp =
         [](const TGameCopy& game) {
           PlantSentinels(game);
           fs::create_directories(game.Path + "/../disk");
           fs::rename(game.Path + "/GameData", game.Path + "/../disk/GameData");
           Link(fs::weakly_canonical(game.Path + "/../disk/GameData").string(), game, "GameData");
         },
     .Checks =
         All({Answers(1, 0, 0, 0, 1),
              OutsideUntouched(),
              kCleanEnd,
              {StderrHas(Refused("GameData/System/config.txt")), FileAbsent("../disk/GameData/System/config.txt")}})},
};

INSTANTIATE_TEST_SUITE_P(HostileFolders, Scenario, ::testing::ValuesIn(kHostileFolders), ScenarioName);

}  // namespace
}  // namespace vnrun::games
