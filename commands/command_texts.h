#pragma once

#include <string>

#include "base/code_page.h"
#include "base/text.h"

namespace velbrook {

// The fixed texts that the fetch and start commands show. They stand here in UTF-8, the source
// encoding; AnsiText gives them in GB18030, the encoding of every Text the window takes.
inline constexpr char kReadyCaption[] = "开始下载";
inline constexpr char kSongCountPrefix[] = "共采集到";
inline constexpr char kSongCountSuffix[] = "首歌";
inline constexpr char kProcessingPrefix[] = "正在处理【";
inline constexpr char kProcessingSuffix[] = "】";
inline constexpr char kClosingPrefix[] = "处理完毕 共有";
inline constexpr char kClosingSuffix[] = "条记录";
inline constexpr char kFolderBrowserTitle[] = "选择下载目录";
inline constexpr char kFinishedMessage[] = "下载完成！";
inline constexpr char kFailedCountPrefix[] = "其中";
inline constexpr char kFailedCountSuffix[] = "首下载失败";
inline constexpr char kPlaylistFileFailed[] = "播放列表文件无法写入";
inline constexpr char kSkippedCountPrefix[] = "其中";
inline constexpr char kSkippedCountSuffix[] = "首已存在，未重新下载";
// A failed song in the closing box: its list line, this, its reason.
inline constexpr char kFailedSongSeparator[] = "：";
inline constexpr char kMoreFailedPrefix[] = "……另有";
inline constexpr char kMoreFailedSuffix[] = "首";
// The count of the failed songs that the service's own link gives to members only, with what to do.
inline constexpr char kMembersOnlyCountSuffix[] =
    "首仅限会员收听：请设置解析服务（velbrook.conf 中的 resolver = URL，或 --resolver URL）";
// Why a run ended early, each followed by the resolver's address, then the count of the songs that it
// never tried, with what to change.
inline constexpr char kEarlyEndUnknownHost[] = "解析服务的主机名无法解析，下载提前结束：";
inline constexpr char kEarlyEndRefused[] = "解析服务的地址无法请求，下载提前结束：";
inline constexpr char kEarlyEndUnreachable[] = "前5首歌都无法连接解析服务，下载提前结束：";
inline constexpr char kNotTriedPrefix[] = "其余";
inline constexpr char kNotTriedSuffix[] =
    "首未尝试；请更改解析服务的设置（velbrook.conf 中的 resolver = URL 或 resolver-host = HOST）";
// Why a song failed, for the songs' failures that a resolver setting causes.
inline constexpr char kReasonMembersOnly[] = "仅限会员收听";
inline constexpr char kReasonResolverUnknownHost[] = "解析服务的主机名无法解析";
inline constexpr char kReasonResolverRefused[] = "解析服务的地址无法请求";
inline constexpr char kReasonNotTried[] = "未尝试：解析服务无法使用，下载提前结束";
inline constexpr char kProgressDonePrefix[] = "已下载：";
inline constexpr char kProgressTotalPrefix[] = "  总大小";

// Why a song failed, as the closing box tells it.
inline constexpr char kReasonNoMediaAddress[] = "解析服务没有给出歌曲地址";
inline constexpr char kReasonMediaStatus[] = "音乐服务器回应HTTP ";  // the status follows
inline constexpr char kReasonConnection[] = "连接失败或中断";
inline constexpr char kReasonShortBody[] = "收到的数据比声明的少";
inline constexpr char kReasonWriteFailed[] = "文件无法写入";
inline constexpr char kReasonErrorPage[] = "音乐服务器发来的是网页，不是歌曲";
inline constexpr char kReasonTooLarge[] = "数据太大，不像一首歌";
inline constexpr char kReasonEmpty[] = "音乐服务器什么也没有发来";
inline constexpr char kReasonNotMoved[] = "文件无法改成歌曲的名字";
inline constexpr char kReasonInterrupted[] = "已中断";
inline constexpr char kReasonResolverStatus[] = "解析服务回应HTTP ";  // the status follows
inline constexpr char kReasonNoResolverAnswer[] = "解析服务没有回应";
inline constexpr char kReasonResolverTooLarge[] = "解析服务的回应太大";
inline constexpr char kReasonTagFailed[] = "标签无法写入";
inline constexpr char kReasonUnusableId[] = "歌曲ID不是64位以内的整数";
inline constexpr char kReasonUnreadAnswer[] = "解析服务的回应无法读取";
inline constexpr char kReasonUnknown[] = "原因不明";

inline Text AnsiText(const char* utf8) { return Utf8ToText(utf8); }

}  // namespace velbrook
