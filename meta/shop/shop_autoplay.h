// The autoplay's way through chests and the shop, one action a call, through the operations a
// tap reaches: tap every chest popup to its end (held chests open there), then, once the
// tutorial is over, buy one chest a meta visit when the balance pays for it (a chest priced in
// gold or silver only from a purse of several times its price); with no chest in reach, the cards
// for an upgrade in hand and too little gold for it, change gems into the smallest gold pack.
#pragma once

namespace qb {

class Session;

class ChestsAutoplay {
public:
    // One frame of the meta scene; true when it acted (the fight waits until it is done).
    // Without `mayBuy` it only taps the chest popups through.
    bool Step(Session& session, float deltaTime, bool mayBuy = true);
    int chestsBought = 0;
    int packsBought = 0;

private:
    bool boughtThisVisit_ = false;
};

}  // namespace qb
