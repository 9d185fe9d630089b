#pragma once
namespace norvane::app {
// Registers the game-state values that "state" expectations and the dump read.
void RegisterStateReaders();
}  // namespace norvane::app
