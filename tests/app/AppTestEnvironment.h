#pragma once
// A per-process temporary root folder for the tests that touch the file layer:
// the process works in it (the engine's root folder is the working folder at
// first use) and the writable folder lies inside it. Removed at exit.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace AppTest
{
/// The root folder of this test process, ending with '/'.
const std::string& Root();
/// A fresh, empty folder under the root, ending with '/'.
std::string MakeTempDir(const std::string& name);
void WriteFile(const std::string& path, const std::string& text);
/// Writes a zip archive with stored entries (name, bytes).
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
/// Writes a package (".pkg") archive with the same entries.
void WritePkg(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
} // namespace AppTest
