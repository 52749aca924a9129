// The INI file object: one document of the INI engine with the file's path, and
// the typed getters and setters of iIniFile. Codes are recorded with component
// "zqkvxpxi" and this unit's file.
//
// Opening reads the whole file; changes stay in memory until save. A document
// opened by open is written without a temporary file and without splitting long
// values (separator " = "); one made by clear keeps the engine's own settings.
#pragma once
#include "pxidrivertools/inifile/iIniFile.h"

namespace nZqPxiDriverTools_1_0 {

struct tIniDocument;

class cIniFile : public iIniFile
{
public:
   cIniFile();
   ~cIniFile() override;
   cIniFile(const cIniFile&) = delete;
   cIniFile& operator=(const cIniFile&) = delete;

   // Closes what is open and reads the file (UTF-8 path); mode: kIniOpen... bits.
   // The document stays attached, empty or partly filled, when reading fails
   // (-313316), so that getters then report a missing key.
   void open(const char* path, uint32_t mode, tStatusRecord& status) override;
   // Converts the path to UTF-8 and calls open.
   void openW(const wchar_t* path, uint32_t mode, tStatusRecord& status) override;
   void getPathW(std::wstring& path, tStatusRecord& status) override;
   void getPath(std::string& path, tStatusRecord& status) override;
   void close() override;
   // Writes the file; with verifySave up to five writes until the file's
   // last-write time has changed (-313319 when it never does).
   void save(tStatusRecord& status) override;
   // Replaces the document by an empty one; path and read-only stay.
   void clear(tStatusRecord& status) override;
   void getSectionNames(std::vector<std::string>& names, tStatusRecord& status) override;
   bool hasSection(const char* section, tStatusRecord& status) override;
   bool hasKey(const char* section, const char* key, tStatusRecord& status) override;
   void deleteKey(const char* section, const char* key, tStatusRecord& status) override;
   void deleteSection(const char* section, tStatusRecord& status) override;
   void renameSection(const char* section, const char* newName, tStatusRecord& status) override;
   void getWString(const char* section, const char* key, std::wstring& value,
                   tStatusRecord& status) override;
   // The value with its escapes resolved.
   void getString(const char* section, const char* key, std::string& value,
                  tStatusRecord& status) override;
   void setWString(const char* section, const char* key, const wchar_t* value,
                   tStatusRecord& status) override;
   // Stores the value escaped, in double quotes.
   void setString(const char* section, const char* key, const char* value,
                  tStatusRecord& status) override;
   // Hexadecimal, "0x" optional; characters after the number are ignored.
   void getHex(const char* section, const char* key, uint32_t& value,
               tStatusRecord& status) override;
   // Written as 0x1a (0 as 0), quoted.
   void setHex(const char* section, const char* key, uint32_t value,
               tStatusRecord& status) override;
   void getInt(const char* section, const char* key, int32_t& value,
               tStatusRecord& status) override;
   void setInt(const char* section, const char* key, int32_t value,
               tStatusRecord& status) override;
   void getUInt(const char* section, const char* key, uint32_t& value,
                tStatusRecord& status) override;
   void setUInt(const char* section, const char* key, uint32_t value,
                tStatusRecord& status) override;
   // Decimal items separated by ","; the items before a bad one are kept.
   void getIntList(const char* section, const char* key, std::vector<int32_t>& values,
                   tStatusRecord& status) override;
   void setIntList(const char* section, const char* key, const std::vector<int32_t>& values,
                   tStatusRecord& status) override;
   void getWStringList(const char* section, const char* key, std::vector<std::wstring>& values,
                       tStatusRecord& status) override;
   // The pieces between commas as they stand (a trailing comma adds nothing).
   void getStringList(const char* section, const char* key, std::vector<std::string>& values,
                      tStatusRecord& status) override;
   void setWStringList(const char* section, const char* key,
                       const std::vector<std::wstring>& values, tStatusRecord& status) override;
   // Joined with "," (items are not escaped for commas).
   void setStringList(const char* section, const char* key,
                      const std::vector<std::string>& values, tStatusRecord& status) override;
   // True when the file written last changed since (also when it is gone).
   bool changedOnDisk(tStatusRecord& status) override;
   bool getVerifySave() override;
   void setVerifySave(bool verify) override;

   // The engine's document, null when no file is open.
   tIniDocument* getDocument() const { return document; }

protected:
   std::string path;          // UTF-8
   std::wstring pathW;        // the same path in UTF-16
   tIniDocument* document;    // owned; null when no file is open
   bool readOnly;
   bool verifySave;

private:
   // Records -313317 when no document is open.
   bool isOpen(tStatusRecord& status);
   // Records -313317 or -313318 when the document cannot be changed.
   bool isChangeable(tStatusRecord& status);
   // Stores a value without quotes (numbers).
   void setPlain(const char* section, const char* key, const char* text, tStatusRecord& status);
};

}  // namespace nZqPxiDriverTools_1_0
