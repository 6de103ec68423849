/*
 * Holds the wired field-requests pointer and returns it, failing when unset.
 */
#include "world/LGD_Links.h"

#include "world/Wired.h"

TGmxgFieldRequests* GameFieldRequests = nullptr;

TGmxgFieldRequests& FieldRequests() {
  return GmxgWired(GameFieldRequests, "The field's requests");
}
