// The update half of the setup step: not wired yet, so no `Updates` is
// registered and no background check runs. The self-update fills this in
// (updates.json, the trial and roll-back, `Updates`, the update window and
// the check loop started with app.runtime()).
#include "update/mod.hpp"

namespace corvane::shell::update {

void setup_updates(platform::App&) {}

}  // namespace corvane::shell::update
