// Every device of a plug-in with every attribute, asked through its exports
// once, as the link manager asks: initialize, the count, each device's integer
// and string attributes and each port's, finalize. The programs print, write
// as JSON or record what was asked here, so that they all show the same.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/tCodeTable.h"
#include "tools/common/tPluginLibrary.h"

namespace nZqTools {

// One answer of the plug-in: a number or a text when `code` is 0, else the
// code it returned.
struct tAnswer
{
   int32_t code = 0;
   bool isText = false;
   int32_t number = 0;
   std::string text;  // the bytes the plug-in wrote, up to its terminator
};

// An attribute the programs ask for: its id (without index), its name in the
// header ("DeviceType") and its key in JSON ("deviceType").
struct tAttributeName
{
   uint32_t id;
   bool isText;
   const char* name;
   const char* key;
};

struct tAttributeAnswer
{
   const tAttributeName* attribute;
   tAnswer answer;
};

struct tPortAnswers
{
   std::vector<tAttributeAnswer> attributes;  // in the order of portAttributes()
   // The answer for an attribute id, or null when it was not asked.
   const tAnswer* find(uint32_t id) const;
};

struct tDeviceAnswers
{
   std::vector<tAttributeAnswer> attributes;  // in the order of deviceAttributes()
   std::vector<tPortAnswers> ports;           // as many as the port count said, at most 256
   const tAnswer* find(uint32_t id) const;
};

// What the plug-in answered: the devices, or the call that failed and its code.
struct tDeviceList
{
   const char* failedCall = nullptr;  // "kvxPlugin_initialize" or "kvxPlugin_getDeviceCount"
   int32_t code = 0;                  // the failed call's code
   std::vector<tDeviceAnswers> devices;
};

// The attributes asked of each device and of each port, integers first.
const std::vector<tAttributeName>& deviceAttributes();
const std::vector<tAttributeName>& portAttributes();

// Initializes the plug-in, asks for every device and finalizes it again
// (finalize is called after a failed initialize too, as the host does).
tDeviceList askDevices(const tPluginExports& plugin);


}  // namespace nZqTools
