/*
 * Reads download records for store pages and shapes them into the JSON state message. Each read
 * takes DownloadRecordLock, opens the shared handle if needed through Records, and keeps the lock
 * until its rows are copied into PageRecordState values. PageStateMessage then writes those values
 * as pn, vn and st items.
 */
#include "PageRecordStates.h"

#include <json/json.h>

#include "DownloadRecords.h"
#include "TextConvert.h"

namespace {

// The shared record handle, opened on first use; call under DownloadRecordLock.
CppSQLite3DB& Records() {
    if (!DownloadRecordDb.isOpen()) OpenDownloadRecords(DownloadRecordDb);
    return DownloadRecordDb;
}

PageRecordState RowState(CppSQLite3Query& row) {
    return {Utf8ToWide(row.getStringField(0)), row.getInt64Field(1), row.getIntField(2)};
}

} // namespace

std::string PageStateMessage(const std::vector<PageRecordState>& records) {
    Json::Value message(Json::objectValue);
    message["status"] = "init";
    // operator[] leaves the member null; the first append turns it into an array, so an empty
    // vector yields "list":null.
    Json::Value& list = message["list"];   // null until an item arrives
    for (const auto& record : records) {
        Json::Value item(Json::objectValue);
        item["pn"] = WideToUtf8(record.package);
        item["vn"] = Json::Int64(record.versionNumber);
        item["st"] = record.state;
        list.append(item);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The pages parse exactly the compact form of this writer.
    return Json::FastWriter().write(message);
#pragma GCC diagnostic pop
}

std::vector<PageRecordState> ReadPageRecordStates(bool phoneConnected) {
    std::vector<PageRecordState> states;
    LockGuard lock(DownloadRecordLock);
    // Rows inserted at the same time are ordered by id, so the newest-first order stays fixed.
    CppSQLite3Query rows = Records().execQuery(
        "select apkpkname, versionnum, state from downloadtable order by inserttime desc, id desc;");
    for (; !rows.eof(); rows.nextRow()) {
        PageRecordState state = RowState(rows);
        if (!phoneConnected && state.state == DL_INSTALLED) continue;
        states.push_back(state);
    }
    return states;
}

std::optional<PageRecordState> ReadTaskRecordState(uint16_t taskId) {
    LockGuard lock(DownloadRecordLock);
    CppSQLite3Query row = Records().execQuery(
        "select apkpkname, versionnum, state from downloadtable where dlfileid=?;", {int64_t(taskId)});
    if (row.eof()) return std::nullopt;
    return RowState(row);
}

bool IsPackageOffered(const std::wstring& apkFileName, const std::wstring& version) {
    LockGuard lock(DownloadRecordLock);
    CppSQLite3Query row = Records().execQuery(
        "select state from downloadtable where apkfilename=? and version=?;",
        {WideToUtf8(apkFileName), WideToUtf8(version)});
    // Only the first matching row decides: with no row the download is offered, and so it is when
    // that row is in state 3, installed.
    return row.eof() || row.getStringField(0) == "3";
}
