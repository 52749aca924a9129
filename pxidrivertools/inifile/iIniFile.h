// An INI file held in memory, read and changed through typed values.
//
// Every operation that takes a status record does nothing when the record
// already holds an error (an operation returning a bool then returns false) and
// records its own failure into it (first error wins). Section and key names are
// 8-bit texts; values are UTF-8 or UTF-16 as the operation's name says. List
// results are appended to the list given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {

// Open modes (bits).
enum : uint32_t
{
   kIniOpenReadOnly = 1,       // every change is refused with -313318
   kIniOpenCaseSensitive = 2,  // names compare byte for byte
};

class iIniFile
{
public:
   virtual ~iIniFile() {}

   virtual void open(const char* path, uint32_t mode, tStatusRecord& status) = 0;
   virtual void openW(const wchar_t* path, uint32_t mode, tStatusRecord& status) = 0;
   virtual void getPathW(std::wstring& path, tStatusRecord& status) = 0;
   virtual void getPath(std::string& path, tStatusRecord& status) = 0;
   virtual void close() = 0;
   virtual void save(tStatusRecord& status) = 0;
   virtual void clear(tStatusRecord& status) = 0;
   virtual void getSectionNames(std::vector<std::string>& names, tStatusRecord& status) = 0;
   virtual bool hasSection(const char* section, tStatusRecord& status) = 0;
   virtual bool hasKey(const char* section, const char* key, tStatusRecord& status) = 0;
   virtual void deleteKey(const char* section, const char* key, tStatusRecord& status) = 0;
   virtual void deleteSection(const char* section, tStatusRecord& status) = 0;
   virtual void renameSection(const char* section, const char* newName,
                              tStatusRecord& status) = 0;
   virtual void getWString(const char* section, const char* key, std::wstring& value,
                           tStatusRecord& status) = 0;
   virtual void getString(const char* section, const char* key, std::string& value,
                          tStatusRecord& status) = 0;
   virtual void setWString(const char* section, const char* key, const wchar_t* value,
                           tStatusRecord& status) = 0;
   virtual void setString(const char* section, const char* key, const char* value,
                          tStatusRecord& status) = 0;
   virtual void getHex(const char* section, const char* key, uint32_t& value,
                       tStatusRecord& status) = 0;
   virtual void setHex(const char* section, const char* key, uint32_t value,
                       tStatusRecord& status) = 0;
   virtual void getInt(const char* section, const char* key, int32_t& value,
                       tStatusRecord& status) = 0;
   virtual void setInt(const char* section, const char* key, int32_t value,
                       tStatusRecord& status) = 0;
   virtual void getUInt(const char* section, const char* key, uint32_t& value,
                        tStatusRecord& status) = 0;
   virtual void setUInt(const char* section, const char* key, uint32_t value,
                        tStatusRecord& status) = 0;
   virtual void getIntList(const char* section, const char* key, std::vector<int32_t>& values,
                           tStatusRecord& status) = 0;
   virtual void setIntList(const char* section, const char* key,
                           const std::vector<int32_t>& values, tStatusRecord& status) = 0;
   virtual void getWStringList(const char* section, const char* key,
                               std::vector<std::wstring>& values, tStatusRecord& status) = 0;
   virtual void getStringList(const char* section, const char* key,
                              std::vector<std::string>& values, tStatusRecord& status) = 0;
   virtual void setWStringList(const char* section, const char* key,
                               const std::vector<std::wstring>& values,
                               tStatusRecord& status) = 0;
   virtual void setStringList(const char* section, const char* key,
                              const std::vector<std::string>& values,
                              tStatusRecord& status) = 0;
   virtual bool changedOnDisk(tStatusRecord& status) = 0;
   virtual bool getVerifySave() = 0;
   virtual void setVerifySave(bool verify) = 0;
};

}  // namespace nZqPxiDriverTools_1_0
