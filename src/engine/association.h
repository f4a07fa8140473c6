// Topic association and recall: bringing back stored statements.
#pragma once

#include <string>

#include "engine/context.h"
#include "engine/utterance.h"

namespace engine {

struct RecallResult {
  int storedCount = 0;       // statements counted (countStatements - 1)
  std::string recalledText;  // the statement printed, empty when none
};

enum class AssociationOutcome { Found, GaveUp, UseTemplate };

// One animation, then, with three or more statements stored, one of them at
// random between an opener and a follow-up line.
RecallResult recallStatement(Services& services, ChatContext& context);

// Looks, slot by slot, for a stored statement containing the slot's word
// followed by a blank, and prints the first one found.
AssociationOutcome findAssociation(Services& services, ChatContext& context,
                                   const Utterance& utterance);

}  // namespace engine
