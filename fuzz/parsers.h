#pragma once
// The parsers the fuzz checks drive, in one place, so that a move of one of them changes only
// this file.
#include "core/characters.h"
#include "core/curses_keys.h"
#include "journal/journal_format.h"
#include "journal/journal_text.h"
#include "journal/state_snapshot.h"
#include "session/session_state.h"
