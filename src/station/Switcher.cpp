/*
 * Answers true for exactly three outcome texts and false for any other.
 */
#include "station/Switcher.h"

#include "store/AuditRecord.h"

namespace korvan::station {

bool switched(const std::string& outcome)
{
    return outcome == kOutcomeSent || outcome == kOutcomeSentOnSecondTry || outcome == kOutcomeSimulated;
}

}  // namespace korvan::station
