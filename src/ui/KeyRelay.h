#pragma once
// The order of keys that ui/XKeys.cpp takes off the X connection and sends on.
//
// A key the program would drop is held; held keys are sent on through the server, which gives
// them back (as keys of ours) in the order sent and before any key it hands over later. Keys
// keep the order they were typed in only if a held key never passes one still on its way: a key
// of ours that comes back to a window that is gone by then is held again, in front of every key
// held since, and nothing is sent on until every key sent before is back.
#include <cstddef>
#include <deque>
#include <vector>

namespace ui::xkeys {

template <class Key>
class KeyRelay {
public:
    // A key from the server. synthetic: sent with SendEvent, taken for one of ours while any is
    // on its way; dropped: the program would drop it where the server gave it. True when it is
    // held; false when it goes on to the program now.
    bool take(const Key& key, bool synthetic, bool dropped)
    {
        if (synthetic && inFlight_ > 0) {
            --inFlight_;
            // the oldest key still on its way: it goes on unless one before it was held again
            if (returned_ == 0 && !dropped)
                return false;
            held_.insert(held_.begin() + std::ptrdiff_t(returned_++), key);
            return true;
        }
        if (held_.empty() && inFlight_ == 0 && !dropped)
            return false;
        held_.push_back(key);
        return true;
    }

    bool holding() const { return !held_.empty(); }
    // Held keys may be sent on: none sent before is still on its way.
    bool canSend() const { return !held_.empty() && inFlight_ == 0; }
    int inFlight() const { return inFlight_; }

    // The held keys, in order, to send on now.
    std::vector<Key> release()
    {
        std::vector<Key> out(held_.begin(), held_.end());
        held_.clear();
        returned_ = 0;
        inFlight_ += int(out.size());
        return out;
    }

    // Keys sent on that never came back (the server refused them): nothing waits for them.
    void forgetInFlight() { inFlight_ = 0; }

private:
    std::deque<Key> held_;
    size_t returned_ = 0;   // how many of held_ are ours, back from the server (they go first)
    int inFlight_ = 0;      // sent on, not back yet
};

}
