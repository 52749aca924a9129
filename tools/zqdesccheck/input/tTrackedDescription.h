// A description class of the database, unchanged, that notes the section and
// key of each value its reading asks for. After a refused parse the last one
// noted is where the class stopped: the key that refused the file (or, for a
// check made on two values read together, the second of them).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

struct tReadLog
{
   std::string section;
   std::string key;
   unsigned reads = 0;  // how far the reading got

   // Only reads that run count: a read given a failed status does nothing.
   void note(const char* s, const char* k, const tStatusRecord& status)
   {
      if (status.isFatal())
         return;
      section = s;
      key = k;
      ++reads;
   }
};

template <class tDescription>
class tTrackedDescription : public tDescription
{
public:
   tReadLog log;

   void getString(const char* section, const char* key, std::string& value, tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getString(section, key, value, status);
   }
   void getHex(const char* section, const char* key, uint32_t& value, tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getHex(section, key, value, status);
   }
   void getInt(const char* section, const char* key, int32_t& value, tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getInt(section, key, value, status);
   }
   void getUInt(const char* section, const char* key, uint32_t& value, tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getUInt(section, key, value, status);
   }
   void getIntList(const char* section, const char* key, std::vector<int32_t>& values,
                   tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getIntList(section, key, values, status);
   }
   void getStringList(const char* section, const char* key, std::vector<std::string>& values,
                      tStatusRecord& status) override
   {
      log.note(section, key, status);
      tDescription::getStringList(section, key, values, status);
   }
};

}  // namespace nZqDescCheck
