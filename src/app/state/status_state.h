#pragma once
// What the status feature keeps for the whole application: the totals the
// front end asked for, which the synchronisation loop fetches.
#include "app/state/totals_window.h"

namespace app {

struct StatusState {
    TotalsWindow totals_window;
};

}  // namespace app
