// A small set of fighters for the window's tests: sprites big enough to see,
// actions of a few frames, and an attack of fighter A (action 2, its second
// frame) that lands on B at the start distance.
#pragma once

#include <filesystem>

// Writes back.pcx and the 24 action files into `dir`, made if need be.
void write_testset(const std::filesystem::path& dir);
