// Test support: the emulated PC booted on a headless screen with the kit
// initialised, as every kit test starts.
#pragma once

#include <memory>

#include "console/headless.h"
#include "screenkit/screenkit.h"

// Boots on a headless screen (a colour display, with or without a mouse),
// runs console start-up and KitInit, and returns the screen's state.
inline std::shared_ptr<pc::HeadlessState> BootKit(bool colour = true, bool mouse = false) {
  auto s = std::make_shared<pc::HeadlessState>();
  s->colour = colour;
  s->mouse = mouse;
  pc::BootHeadless(s);
  KitInit();
  return s;
}
