// The object layer over the query library "zqqpxi.dll": the library object and
// every item class.
#pragma once
#include "zqqpxi/Chassis.h"
#include "zqqpxi/Device.h"
#include "zqqpxi/DynamicQPXILibrary.h"
#include "zqqpxi/Item.h"
#include "zqqpxi/ItemContainer.h"
#include "zqqpxi/QPXILibrary.h"
#include "zqqpxi/Session.h"
#include "zqqpxi/Slot.h"
#include "zqqpxi/Status.h"
#include "zqqpxi/TriggerBridge.h"
