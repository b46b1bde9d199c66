/*
 * Sorts a journal's events into segments of keys and save outcomes and hands them to the program,
 * one key per blocking wait. No call sleeps: time moves only with the readings of the keys given.
 * settleFront() sorts a growing journal's events in the same way, from the front of a queue.
 */
#include "replay/replay_terminal.h"

namespace tvx {

namespace {
constexpr long kMostPollsInARow = 2'000'000;
}  // namespace

std::vector<ReplaySegment> replaySegments(const ParsedJournal& journal) {
    std::vector<ReplaySegment> segments(1);
    // Kept across resume markers: a keyset line holds until the next one, in later segments too.
    int keyset = 1;
    for (const JournalEvent& e : journal.events) {
        switch (e.kind) {
            case EventKind::Key: segments.back().keys.push_back({e.at, e.key, keyset}); break;
            case EventKind::Keyset: keyset = std::stoi(e.text); break;
            case EventKind::SaveOk: segments.back().saves.push_back({true, {}, e.text}); break;
            case EventKind::SaveFailed: segments.back().saves.push_back({false, e.text, {}}); break;
            case EventKind::Resume: segments.emplace_back(); break;
            default: break;
        }
    }
    if (!journal.events.empty() && journal.events.back().kind == EventKind::Next) {
        // The last key may lie before a resume marker: for key, resume, next the second segment
        // has no keys, so the key is taken from the first.
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            if (it->keys.empty()) continue;
            it->keys.pop_back();
            break;
        }
    }
    return segments;
}

ReplayTerminal::ReplayTerminal(CalendarDate origin, Hundredths start,
                               std::vector<ReplaySegment> segments)
    : origin_(origin), now_(start), segments_(std::move(segments)) {
    // waitKey() and takeSave() index the current segment unchecked, so one has to exist.
    if (segments_.empty()) segments_.emplace_back();
}

std::optional<KeyText> ReplayTerminal::waitKey(Hundredths until) {
    if (until <= now_) {
        if (++pollsInARow_ > kMostPollsInARow) throw ReplayStalled();
        return std::nullopt;
    }
    pollsInARow_ = 0;
    const auto& keys = segments_[segment_].keys;
    if (nextKey_ < keys.size()) {
        const ReplayKey& k = keys[nextKey_++];
        // The clock never goes back: at 700, a key read at 650 is given with the clock still at
        // 700.
        if (k.at > now_) now_ = k.at;
        keyset_ = k.keyset;
        return k.key;
    }
    if (!exitGiven_) {
        exitGiven_ = true;
        return keys::F(10);
    }
    throw ReplayFinished();
}

std::size_t ReplayTerminal::keysGiven() const {
    std::size_t given = nextKey_;
    // Earlier segments count in full: 3 keys in the first and 2 given of the second make 5.
    for (std::size_t s = 0; s < segment_; ++s) given += segments_[s].keys.size();
    return given;
}

bool ReplayTerminal::nextSegment() {
    if (segment_ + 1 >= segments_.size()) return false;
    ++segment_;
    nextKey_ = nextSave_ = 0;
    exitGiven_ = false;
    pollsInARow_ = 0;
    return true;
}

std::optional<SaveOutcome> ReplayTerminal::takeSave() {
    const auto& saves = segments_[segment_].saves;
    if (nextSave_ >= saves.size()) return std::nullopt;
    return saves[nextSave_++];
}

EventFront settleFront(std::deque<JournalEvent>& events, std::deque<SaveOutcome>& saves,
                       int& keyset) {
    while (!events.empty()) {
        const JournalEvent& e = events.front();
        switch (e.kind) {
            case EventKind::Key: return EventFront::Key;
            case EventKind::SaveOk: saves.push_back({true, {}, e.text}); break;
            case EventKind::SaveFailed: saves.push_back({false, e.text, {}}); break;
            case EventKind::Keyset: keyset = std::stoi(e.text); break;
            case EventKind::Resume: return EventFront::Resume;
            default:
                if (e.finishes()) return EventFront::Finish;
                break;  // nothing the replay acts on (a note)
        }
        // A key, resume marker or finishing line returns before this and stays at the front for
        // the caller to take, so calling again adds no save twice.
        events.pop_front();
    }
    return EventFront::Empty;
}

}  // namespace tvx
