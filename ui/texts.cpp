#include "ui/texts.h"

using runtime::fromUtf8;

const Texts& texts() {
    static const Texts t{
        fromUtf8("Tobrik文件夹比较工具 V1.0"),
        fromUtf8(" — 已读取 "),
        fromUtf8(" 个文件"),
        fromUtf8("Tobrik文件对比工具"),
        fromUtf8("Tobrik文件夹比较工具"),
        fromUtf8("未选择待对比文件夹或结果过保存位置"),
        fromUtf8("未获取完整文件信息！"),
        fromUtf8("写出结果文件失败！"),
        fromUtf8("写出快照文件失败！"),
        fromUtf8("读取文件夹失败，快照未保存！请关闭其他程序后重试。"),
        fromUtf8("无法启动比较任务，请关闭其他程序后重试。"),
        fromUtf8("本程序已在同一文件夹中运行，请先关闭另一个窗口。"),
        fromUtf8("已完成！"),
        fromUtf8("已完成..."),
        fromUtf8("写出皮肤文件失败！请重新启动本程序。"),
        fromUtf8("请选择要一个文件夹"),
        fromUtf8("请选择一个文件夹"),
        fromUtf8("谨以此小工具，献给每一位\n在深夜里追问“到底改了哪个文件”的同行。\n"
                 "愿你的每一次比较都一目了然。\n\n"
                 "—— Tobrik 工作室 敬上"),
        fromUtf8("你好，朋友！"),
        fromUtf8("*********新增的文件*********"),
        fromUtf8("*********被删除的文件*********"),
        fromUtf8("*********被修改过的文件*********"),
        fromUtf8("**B文件夹有A文件夹无的文件**"),
        fromUtf8("**A文件夹有B文件夹无的文件**"),
        fromUtf8("修改时间"),
        fromUtf8("␍"),
        fromUtf8("␊"),
        fromUtf8("模式一"),
        fromUtf8("模式二"),
        fromUtf8("关于"),
        fromUtf8("待对比文件夹"),
        fromUtf8("结果保存位置"),
        fromUtf8("浏览"),
        fromUtf8("快照[1]"),
        fromUtf8("快照[2]"),
        fromUtf8("开始比较"),
        fromUtf8("及所有子文件夹"),
        fromUtf8("A文件夹"),
        fromUtf8("B文件夹"),
        fromUtf8("文本文档|*.txt"),
    };
    return t;
}
