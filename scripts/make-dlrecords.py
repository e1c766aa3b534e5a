#!/usr/bin/env python3
"""make-dlrecords.py <schema.sql> <dlrecords.db> [--finished N] [--paused M]:
the empty download-record database shipped with the program, made from the
same schema the program uses. The options fill it for benchmarks: N finished
downloads (state 2, "已下载") and M paused ones, newest last, task ids from 1."""
import argparse
import os
import sqlite3

parser = argparse.ArgumentParser()
parser.add_argument("schema")
parser.add_argument("out")
parser.add_argument("--finished", type=int, default=0)
parser.add_argument("--paused", type=int, default=0)
args = parser.parse_args()
if args.finished + args.paused > 65535:
    parser.error("task ids are 16-bit: at most 65535 records")

with open(args.schema, encoding="utf-8") as f:
    schema = f.read()
tmp_path = args.out + ".tmp"
if os.path.exists(tmp_path):
    os.remove(tmp_path)
db = sqlite3.connect(tmp_path)
db.executescript(schema)
start = 1700000000
records = [(2, i) for i in range(args.finished)] + [(1, args.finished + i) for i in range(args.paused)]
for state, i in records:
    task = i + 1
    name = "测试游戏%05d" % task
    apk = "com.example.game%05d.apk" % task
    db.execute(
        "insert into downloadtable values(NULL, ?, ?, ?, '', ?, '', '', '', '', '', ?, ?, ?, ?, "
        "'', ?, '', ?, 0, ?, '')",
        (task, apk, name, "1.%d" % (task % 10), 3 * 1024 * 1024 + task, 0 if state == 1 else 3 * 1024 * 1024 + task,
         "C:\\korvessa-bench\\" + apk + (".df!" if state == 1 else ""), state,
         "http://127.0.0.1:9/%s" % apk, start + i, "com.example.game%05d" % task))
db.commit()
db.close()
os.replace(tmp_path, args.out)
