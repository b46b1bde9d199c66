#pragma once
// The parsers the fuzz checks drive, in one place, so that a move of one of them changes only
// this file.
#include "core/characters.h"
#include "core/curses_keys.h"
#include "session/session_state.h"
#include "store/journal_format.h"
#include "store/journal_text.h"
#include "store/state_snapshot.h"
