// The autoplay's moves between battles with the collection and the trophy road. Each move is an
// operation a player's tap reaches: the card tapped (it is new no more), the upgrade button of
// the hero's info popup, "use" on a collection card and then a tap on a deck card, and a tap on
// a reached trophy-road reward.
#pragma once

namespace qb {

class Session;

struct MetaAutoplayMoves {
    int claims = 0;
    int upgrades = 0;
    int swaps = 0;
    int seen = 0;
    int total() const { return claims + upgrades + swaps + seen; }
};

// Claims every reached road reward in order, upgrades every hero it can pay for (the deck's
// first), and puts a found hero into the deck in place of the weakest deck hero when it is
// stronger. Nothing while the tutorial runs: the guide leads then.
MetaAutoplayMoves PlayCollectionAndRoad(Session& session);

}  // namespace qb
