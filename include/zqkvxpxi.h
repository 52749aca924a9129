/*
 * zqkvxpxi.h: the KVX link device plug-in's interface for host programs.
 *
 * A host loads zqkvxpxi.dll, calls kvxPlugin_initialize once to discover the
 * KVX link devices, asks for their count and attributes, and calls
 * kvxPlugin_finalize before unloading the library. Every call but finalize
 * returns a status code: 0 success, a negative code a failure. The exports
 * take one lock each for their whole call, so calls from several threads run
 * one after another, in the order in which they came: a call waits only for
 * the calls that were running or waiting when it was made.
 *
 * C hosts need C99 or later (the header has a static inline function); C++
 * hosts any standard from C++98 on. Under C++ the header compiles cleanly with
 * -Wzero-as-null-pointer-constant, -Wold-style-cast and -Wuseless-cast.
 */
#ifndef ZQKVXPXI_H
#define ZQKVXPXI_H

/* Microsoft's own C compiler knows inline without saying which standard it
 * follows; clang in its mode says it as elsewhere. */
#if !defined(__cplusplus) && (!defined(_MSC_VER) || defined(__clang__)) && \
   (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "zqkvxpxi.h needs C99 or later (for example -std=c99)"
#endif

#include <stdint.h>

/* ---- Version ------------------------------------------------------------
 * The release this header belongs to. The build takes the release's version
 * from these three lines (the DLL's version resource, kvxmanager --version,
 * the CMake package's version file): change it here and nowhere else. */
#define KVXPLUGIN_VERSION_MAJOR 15
#define KVXPLUGIN_VERSION_MINOR 0
#define KVXPLUGIN_VERSION_PATCH 0
/* One number for comparisons (minor and patch stay below 100):
 * #if KVXPLUGIN_VERSION >= KVXPLUGIN_MAKE_VERSION(15, 0, 0) */
#define KVXPLUGIN_MAKE_VERSION(major, minor, patch) (((major) * 10000L) + ((minor) * 100L) + (patch))
#define KVXPLUGIN_VERSION \
   KVXPLUGIN_MAKE_VERSION(KVXPLUGIN_VERSION_MAJOR, KVXPLUGIN_VERSION_MINOR, KVXPLUGIN_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ---------------------------------------------------- */
/* The plug-in's codes lie from -388999 to -388800. */
enum kvxPluginStatus
{
   kKvxManSuccess = 0,
   kKvxManErrRangeFirst = -388999,
   kKvxManErrRangeLast = -388800,
   kKvxManErrSoftwareFault = -388801,         /* no device list, internal failure */
   kKvxManErrInvalidParam = -388802,          /* null pointer, unknown id, index out of range */
   kKvxManErrAttributeNotSupported = -388804, /* the attribute has no value for this device */
   kKvxManErrUnidentified = -388807           /* the system description does not know the device */
};

/* ---- Device types (kKvxManAttrDeviceType) ------------------------------ */
enum kvxPluginDeviceType
{
   kKvxManDeviceTypeHostLinkCard = 10, /* host link card in the PC */
   kKvxManDeviceTypeLinkModule = 20    /* every device found by discovery */
};

/* ---- Attribute ids ------------------------------------------------------
 * Bits 31..8 select the attribute, bits 7..0 are an index: 0 for attributes
 * that take none, a port index (0..255) for the indexable ones. Each result is
 * a uint32_t, whatever integer type the arguments have (a 64-bit argument
 * loses its upper bits), and a constant expression (case labels). The masks
 * are unsigned long, so the value converted is never a uint32_t already and
 * no C++ warning about a useless cast arises. */
#ifdef __cplusplus
#  define KVXPLUGIN_U32_(value)                 static_cast<uint32_t>(value)
#else
#  define KVXPLUGIN_U32_(value)                 ((uint32_t)(value))
#endif
#define KVXPLUGIN_ATTRIBUTE(id)                 KVXPLUGIN_U32_((id) & 0xFFFFFF00ul)
#define KVXPLUGIN_INDEX(id)                     KVXPLUGIN_U32_((id) & 0xFFul)
#define KVXPLUGIN_INDEXED(attribute, index)     KVXPLUGIN_U32_(((attribute) & 0xFFFFFF00ul) | ((index) & 0xFFul))

/* Integer attributes (kvxPlugin_getDeviceAttributeI32) */
enum kvxPluginAttributeI32
{
   kKvxManAttrDeviceType = 0x1000100,     /* 10 host link card, 20 otherwise */
   kKvxManAttrBusNumber = 0x1000200,
   kKvxManAttrDeviceNumber = 0x1000300,
   kKvxManAttrFunctionNumber = 0x1000400,
   kKvxManAttrLinkValue = 0x1000500,
   kKvxManAttrPortCount = 0x1000600,
   kKvxManAttrPortValue = 0x1000700       /* indexable */
};

/* String attributes (kvxPlugin_getDeviceAttributeUTF8). The plug-in's own
 * texts (slot text, "KVX0") are ASCII; the others are taken from the hardware
 * description files and handed back byte for byte, as the files hold them:
 * UTF-8 when a file is written in UTF-8 (or ASCII), but a file saved in an
 * 8-bit code page (Latin-1, Windows-1252) gives 8-bit text that is not UTF-8.
 * A host that needs UTF-8 checks the bytes; kvxmanager --json writes such a
 * text as {"text":...,"utf8":false}, one code point per byte. */
enum kvxPluginAttributeUTF8
{
   kKvxManAttrModel = 0x2000100,
   kKvxManAttrUpstreamPath = 0x2000200,
   kKvxManAttrPortPath = 0x2000300,       /* indexable */
   kKvxManAttrPortLabel = 0x2000400,      /* indexable */
   kKvxManAttrSlotText = 0x2000500        /* e.g. "PXI1Slot2"; "KVX0" for the host link card */
};

/* Size of the buffer that kvxPlugin_getDeviceAttributeUTF8 fills: at most 255
 * bytes of text and a terminating zero. */
#define KVXPLUGIN_STRING_BUFFER_SIZE            256

/* ---- Exports ------------------------------------------------------------ */
#if defined(_WIN32)
#  define KVXPLUGIN_CALL __cdecl
#else
#  define KVXPLUGIN_CALL
#endif

int32_t KVXPLUGIN_CALL kvxPlugin_initialize(void);
void    KVXPLUGIN_CALL kvxPlugin_finalize(void);
int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceCount(uint32_t* count);
int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceAttributeI32(uint32_t device, uint32_t attribute, int32_t* value);
int32_t KVXPLUGIN_CALL kvxPlugin_getDeviceAttributeUTF8(uint32_t device, uint32_t attribute, char* buffer);

/* Function pointer types for hosts that resolve the exports at run time. */
typedef int32_t (KVXPLUGIN_CALL *kvxPlugin_initialize_t)(void);
typedef void    (KVXPLUGIN_CALL *kvxPlugin_finalize_t)(void);
typedef int32_t (KVXPLUGIN_CALL *kvxPlugin_getDeviceCount_t)(uint32_t*);
typedef int32_t (KVXPLUGIN_CALL *kvxPlugin_getDeviceAttributeI32_t)(uint32_t, uint32_t, int32_t*);
typedef int32_t (KVXPLUGIN_CALL *kvxPlugin_getDeviceAttributeUTF8_t)(uint32_t, uint32_t, char*);

/* The name of a status code of the plug-in, or NULL for another code. */
static inline const char* kvxPlugin_codeName(int32_t code)
{
#ifdef __cplusplus
   typedef const char* tName;
   const tName none = tName(); /* null, without the literal 0 that C++ warns about */
#else
   const char* const none = 0;
#endif
   switch (code) {
   case 0: return "success";
   case kKvxManErrSoftwareFault: return "kKvxManErrSoftwareFault";
   case kKvxManErrInvalidParam: return "kKvxManErrInvalidParam";
   case kKvxManErrAttributeNotSupported: return "kKvxManErrAttributeNotSupported";
   case kKvxManErrUnidentified: return "kKvxManErrUnidentified";
   default: return none;
   }
}

#ifdef __cplusplus
}
#endif

#endif /* ZQKVXPXI_H */
