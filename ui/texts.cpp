/*
 * Holds the program's fixed texts in one table and builds messages that name a folder from it. The
 * table is made on the first call of texts(), when each UTF-8 literal goes through fromUtf8, and
 * later calls hand out the same constant object, so a display costs no further conversion.
 * folderMessage joins entries of this table with a folder and a reason that its caller picks.
 */
#include "ui/texts.h"

namespace ui {

using runtime::fromUtf8;

// The reference stays good while the program runs, so callers may keep pointers to single entries,
// as folderProblemText does with its reason.
const Texts& texts() {
    // A function-local static is built once, even if two threads make the first call together. The
    // named initializers must stand in the order in which struct Texts declares its fields, or the
    // code does not compile; a field left out would merely be an empty text. The seven header
    // texts are repeated in viewer/result_document.cpp, which recognises a header only when the
    // whole line matches, so a change here needs the same change there.
    static const Texts t{
        .windowTitle = fromUtf8("Tobrik文件夹比较工具 V1.0"),
        .titleReading = fromUtf8("已读取 "),
        .titleFiles = fromUtf8(" 个文件"),
        .titleCancel = fromUtf8("，按 Esc 取消"),
        .titleSeparator = fromUtf8(" — "),
        .titleSnapshots = fromUtf8("读取快照："),
        .titleCompare = fromUtf8("Tobrik文件对比工具"),
        .titleFolder = fromUtf8("Tobrik文件夹比较工具"),
        .emptyField = fromUtf8("未选择待对比文件夹或结果过保存位置"),
        .missingSnapshot = fromUtf8("未获取完整文件信息！"),
        .resultWriteFailed = fromUtf8("写出结果文件失败！"),
        .snapshotWriteFailed = fromUtf8("写出快照文件失败！"),
        .readFailedHead = fromUtf8("读取文件夹失败："),
        .reasonOpen = fromUtf8("（"),
        .reasonClose = fromUtf8("）"),
        .readFailedTail = fromUtf8("，快照未保存！"),
        .reasonMissing = fromUtf8("文件夹不存在"),
        .reasonNotFolder = fromUtf8("不是文件夹"),
        .reasonDenied = fromUtf8("没有读取权限"),
        .reasonTooManyOpen = fromUtf8("打开的文件过多"),
        .reasonNoMemory = fromUtf8("内存不足"),
        .reasonPathTooLong = fromUtf8("路径过长"),
        .reasonNetwork = fromUtf8("网络错误"),
        .reasonDevice = fromUtf8("磁盘或设备错误"),
        .folderUnusable = fromUtf8("无法使用快照文件夹："),
        .folderNoCache = fromUtf8("找不到用户的缓存文件夹"),
        .folderNoRight = fromUtf8("没有写入权限"),
        .folderReadOnly = fromUtf8("只读的文件系统"),
        .folderLink = fromUtf8("是一个链接"),
        .folderNotOwn = fromUtf8("属于其他用户"),
        .folderFull = fromUtf8("磁盘已满"),
        .folderOther = fromUtf8("无法创建"),
        .threadFailed = fromUtf8("无法启动比较任务，请关闭其他程序后重试。"),
        .alreadyRunning =
            fromUtf8("本程序已在同一文件夹中运行，但它的窗口没有回应。请切换到那个窗口。"),
        .runningAsksAttention =
            fromUtf8("本程序已在同一文件夹中运行，它的窗口正在请求注意。请切换到那个窗口。"),
        .done = fromUtf8("已完成！"),
        .doneDots = fromUtf8("已完成..."),
        .skinWriteFailed = fromUtf8("写出皮肤文件失败！请重新启动本程序。"),
        .browseFolderTitle = fromUtf8("请选择要一个文件夹"),
        .browseFolderBTitle = fromUtf8("请选择一个文件夹"),
        .aboutText = fromUtf8("谨以此小工具，献给每一位\n在深夜里追问“到底改了哪个文件”的同行。\n"
                              "愿你的每一次比较都一目了然。\n\n"
                              "—— Tobrik 工作室 敬上\n\n"
                              "版本 " TOBRIK_VERSION "\n"
                              "按 " TOBRIK_LICENSE " 许可证发布\n" TOBRIK_COPYRIGHT),
        .aboutTitle = fromUtf8("你好，朋友！"),
        .headerNew = fromUtf8("*********新增的文件*********"),
        .headerDeleted = fromUtf8("*********被删除的文件*********"),
        .headerModified = fromUtf8("*********被修改过的文件*********"),
        .headerOnlyInB = fromUtf8("**B文件夹有A文件夹无的文件**"),
        .headerOnlyInA = fromUtf8("**A文件夹有B文件夹无的文件**"),
        .headerUnread = fromUtf8("*********无法读取的文件夹*********"),
        .headerUnreadTwoFolders = fromUtf8("**无法读取的文件夹**"),
        .replaceQuestion = fromUtf8(" 已存在。要替换它吗？"),
        .pictureCr = fromUtf8("␍"),
        .pictureLf = fromUtf8("␊"),
        .mode1 = fromUtf8("模式一"),
        .mode2 = fromUtf8("模式二"),
        .about = fromUtf8("关于"),
        .labelFolder = fromUtf8("待对比文件夹"),
        .labelResult = fromUtf8("结果保存位置"),
        .browse = fromUtf8("浏览"),
        .snapshot1 = fromUtf8("快照[1]"),
        .snapshot2 = fromUtf8("快照[2]"),
        .compare = fromUtf8("开始比较"),
        .subfolders = fromUtf8("及所有子文件夹"),
        .labelFolderA = fromUtf8("A文件夹"),
        .labelFolderB = fromUtf8("B文件夹"),
        .filter = fromUtf8("文本文档|*.txt"),
    };
    return t;
}

// The folder's bytes are appended as they come, without conversion, so they must already be in the
// encoding of the texts. With folderUnusable, "/x" and folderReadOnly the result is
// "无法使用快照文件夹：/x（只读的文件系统）", the tail being empty by default.
runtime::Text folderMessage(const runtime::Text& head, std::string_view folder,
                            const runtime::Text& reason, const runtime::Text& tail) {
    const Texts& t = texts();
    // A copy, since head is usually an entry of the shared table.
    runtime::Text text = head;
    text.append(folder);
    text += t.reasonOpen;
    text += reason;
    text += t.reasonClose;
    text += tail;
    return text;
}

}  // namespace ui
