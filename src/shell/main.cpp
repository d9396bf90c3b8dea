// The tarv-player executable: run from inside a game folder.
#include <filesystem>
#include <system_error>

#include "shell/startup.h"

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return WinMain(CommandLineText(argc, argv), folder.string());
}
