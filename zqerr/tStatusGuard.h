// Scope guards that raise a pending failure when their scope ends normally.
#pragma once
#include "zqerr/tStatus.h"
#include "zqerr/tStatusRecord.h"

// Raises the status when it holds an error and no exception is propagating; then
// resets it in every case.
class tStatusGuard
{
public:
   explicit tStatusGuard(tStatus& status) : _status(status) {}
   ~tStatusGuard() noexcept(false);
   tStatusGuard(const tStatusGuard&) = delete;
   tStatusGuard& operator=(const tStatusGuard&) = delete;

private:
   tStatus& _status;
};

// Raises the record when it holds an error and no exception is propagating.
class tStatusRecordGuard
{
public:
   explicit tStatusRecordGuard(tStatusRecord& record) : _record(record) {}
   ~tStatusRecordGuard() noexcept(false);
   tStatusRecordGuard(const tStatusRecordGuard&) = delete;
   tStatusRecordGuard& operator=(const tStatusRecordGuard&) = delete;

private:
   tStatusRecord& _record;
};
