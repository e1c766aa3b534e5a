#pragma once
// Writes small skin packages for the tests: a compound file with one stream
// per file, framed as the kit reads them (a count, the bytes, two zeros).
#include <map>
#include <string>

// files: "storage/name" -> bytes. rawStreams are written as they are, unframed.
bool WriteTestPackage(const std::wstring& path, const std::map<std::wstring, std::string>& files,
                      const std::map<std::wstring, std::string>& rawStreams = {});
// The folder of the test program, ending in "\".
std::wstring TestFolder();
// The lines the stand-in download object recorded (and clears them).
std::string TakeDownCoreLog();
