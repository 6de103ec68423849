#include "world/LGD_Links.h"

#include "platform/SysUtils.h"
#include "world/LGD_Character.h"
#include "world/LGD_Party.h"
#include "world/SaveData.h"
#include "world/Wired.h"

TGmxgFieldRequests* GameFieldRequests = nullptr;

TGmxgFieldRequests& FieldRequests() {
  return GmxgWired(GameFieldRequests, "The field's requests");
}

void GmxgPlacePartyAt(int32_t map, int32_t x, int32_t y, int32_t facing) {
  TGmxgParty& party = Party();
  party.SetPosition(map, x, y);
  if (facing >= 1 && facing <= 4) party.Direction = static_cast<uint8_t>(facing - 1);
  party.UpdateFacing();
}
