#!/usr/bin/python3
"""The reference for `velbrook save`: what a Python 3 user writes to save a whole playlist from the
command line, timed from outside as a whole process. It fetches the playlist page, cuts the song
array out of it as reference_run.py does, then per song GETs the resolver's answer, reads it with
json.loads, skips a song whose file exists, and GETs the media into "<line>.mp3.part", which takes
its real name once the song has arrived whole.

Two ways a Python user would write it: one kept-alive requests.Session, song after song
(--session), or a pool of N threads that each keep a requests.Session of their own (--pool N), to
save songs side by side.

usage: reference_save.py HOST:PORT PLAYLIST EXPECTED_SONGS FOLDER (--session | --pool N)
Prints "saved N".
"""
import argparse
import concurrent.futures
import json
import os
import re
import sys
import threading

import requests

from reference_run import MARKER, RESOLVER_PATH, MEDIA_PIECE_BYTES


def song_list(session, host, playlist):
    response = session.get("http://%s/playlist?id=%s" % (host, playlist))
    response.raise_for_status()
    page = response.content.decode("utf-8")
    match = re.search(MARKER, page, re.IGNORECASE | re.MULTILINE)
    songs = json.loads("[{" + match.group(1) + "}]")
    return [(song["artists"][0]["name"] + " - " + song["name"], song["id"]) for song in songs]


def save_song(session, host, folder, line, song_id):
    response = session.get("http://%s%s%d" % (host, RESOLVER_PATH, song_id))
    response.raise_for_status()
    answer = json.loads(response.content)
    path = os.path.join(folder, line + ".mp3")
    if os.path.exists(path):
        return
    with session.get(answer["url"], stream=True) as media:
        media.raise_for_status()
        with open(path + ".part", "wb") as out:
            for piece in media.iter_content(MEDIA_PIECE_BYTES):
                out.write(piece)
    os.replace(path + ".part", path)


def save_with_session(session, host, songs, folder):
    for line, song_id in songs:
        save_song(session, host, folder, line, song_id)


def save_with_pool(threads, host, songs, folder):
    local = threading.local()

    def save(song):
        if not hasattr(local, "session"):
            local.session = requests.Session()
        save_song(local.session, host, folder, *song)

    with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
        for _ in pool.map(save, songs):
            pass  # raises the first song's failure


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("playlist")
    parser.add_argument("expected", type=int)
    parser.add_argument("folder")
    way = parser.add_mutually_exclusive_group(required=True)
    way.add_argument("--session", action="store_true")
    way.add_argument("--pool", type=int)
    options = parser.parse_args()

    with requests.Session() as session:
        songs = song_list(session, options.host, options.playlist)
        if len(songs) != options.expected:
            sys.exit("reference_save: %d songs listed, %d expected" % (len(songs), options.expected))
        if options.session:
            save_with_session(session, options.host, songs, options.folder)
    if options.pool:
        save_with_pool(options.pool, options.host, songs, options.folder)
    print("saved %d" % len(songs))


if __name__ == "__main__":
    main()
