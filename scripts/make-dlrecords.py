#!/usr/bin/env python3
"""make-dlrecords.py <schema.sql> <dlrecords.db>: the empty download-record
database shipped with the program, made from the same schema the program uses."""
import os
import sqlite3
import sys

schema_path, out_path = sys.argv[1], sys.argv[2]
with open(schema_path, encoding="utf-8") as f:
    schema = f.read()
tmp_path = out_path + ".tmp"
if os.path.exists(tmp_path):
    os.remove(tmp_path)
db = sqlite3.connect(tmp_path)
db.executescript(schema)
db.commit()
db.close()
os.replace(tmp_path, out_path)
