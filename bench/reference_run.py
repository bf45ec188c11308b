#!/usr/bin/python3
"""The reference for the download run: what a user would write in Python 3 to save a listed
playlist. The list comes from the playlist page before the clock starts; then, per song, it GETs
the resolver's answer, reads it with json.loads, skips a song whose file exists, and GETs the media
into the file.

Two ways a Python user would write it: with urllib, which opens a connection per request (the
default), or with one requests.Session, which keeps its connections alive from song to song
(--session).

usage: reference_run.py HOST:PORT PLAYLIST EXPECTED_SONGS FOLDER SONG_BYTES [--session]
Prints "run_ms" and "saved".
"""
import json
import os
import re
import shutil
import sys
import time
import urllib.request

import requests

MARKER = r"\[{(.*?)}\]</textarea>"
RESOLVER_PATH = "/music/api.php?source=netease&types=url&id="
MEDIA_PIECE_BYTES = 64 * 1024


def song_list(host, playlist):
    with urllib.request.urlopen("http://%s/playlist?id=%s" % (host, playlist)) as response:
        page = response.read().decode("utf-8")
    match = re.search(MARKER, page, re.IGNORECASE | re.MULTILINE)
    songs = json.loads("[{" + match.group(1) + "}]")
    return [(song["artists"][0]["name"] + " - " + song["name"], song["id"]) for song in songs]


def save_all_with_urllib(host, songs, folder):
    for line, song_id in songs:
        with urllib.request.urlopen("http://%s%s%d" % (host, RESOLVER_PATH, song_id)) as response:
            answer = json.loads(response.read())
        path = os.path.join(folder, line + ".mp3")
        if os.path.exists(path):
            continue
        with urllib.request.urlopen(answer["url"]) as media, open(path, "wb") as out:
            shutil.copyfileobj(media, out)


def save_all_with_session(host, songs, folder):
    with requests.Session() as session:
        for line, song_id in songs:
            response = session.get("http://%s%s%d" % (host, RESOLVER_PATH, song_id))
            response.raise_for_status()
            answer = json.loads(response.content)
            path = os.path.join(folder, line + ".mp3")
            if os.path.exists(path):
                continue
            with session.get(answer["url"], stream=True) as media, open(path, "wb") as out:
                media.raise_for_status()
                for piece in media.iter_content(MEDIA_PIECE_BYTES):
                    out.write(piece)


def main():
    host, playlist, expected, folder, song_bytes = sys.argv[1:6]
    save_all = save_all_with_session if "--session" in sys.argv[6:] else save_all_with_urllib
    songs = song_list(host, playlist)
    if len(songs) != int(expected):
        sys.exit("reference_run: %d songs listed, %s expected" % (len(songs), expected))
    start = time.perf_counter()
    save_all(host, songs, folder)
    elapsed = time.perf_counter() - start
    saved = sum(1 for entry in os.scandir(folder) if entry.is_file() and entry.stat().st_size == int(song_bytes))
    if saved != len(songs):
        sys.exit("reference_run: %d songs saved, %d expected" % (saved, len(songs)))
    print("run_ms %.3f" % (elapsed * 1000))
    print("saved %d" % saved)


if __name__ == "__main__":
    main()
