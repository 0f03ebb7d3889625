#pragma once
// The key chords the word-processor host keeps from the office (its keyboard hook swallows
// them), by virtual key and the modifiers held.
#include "platform/windows/WindowCalls.h"

bool WordKeySwallowed(DWORD vk, bool shift, bool ctrl, bool alt);
