# Reads an event file written with KVX_FILE_FORMAT=json: every line must be
# one JSON object (strict: no NaN, no duplicate keys) carrying the journal's
# fields and TIMESTAMP, the texts as strings and the numbers as integers. Prints each MESSAGE as ASCII-only JSON,
# one a line; exits 1 with the reason on the first line that fails.
import json, re, sys

TEXTS = ["TIMESTAMP", "MESSAGE", "SYSLOG_IDENTIFIER", "KVX_EVENT_TYPE"]
NUMBERS = ["PRIORITY", "SYSLOG_PID", "KVX_EVENT_ID", "KVX_EVENT_SEQUENCE"]
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")

def unique(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key twice")
    return dict(pairs)

def bad_constant(name):
    raise ValueError("not JSON: " + name)

with open(sys.argv[1], "rb") as f:
    data = f.read()
for n, raw in enumerate(data.split(b"\n")[:-1], 1):
    try:
        obj = json.loads(raw.decode("utf-8", errors="strict"), object_pairs_hook=unique,
                         parse_constant=bad_constant)
        missing = [k for k in TEXTS if not isinstance(obj.get(k), str)]
        missing += [k for k in NUMBERS if type(obj.get(k)) is not int]
        if missing:
            raise ValueError("not of its type: " + ", ".join(missing))
        if not TIME.match(obj["TIMESTAMP"]):
            raise ValueError("TIMESTAMP " + obj["TIMESTAMP"])
    except Exception as e:
        print("line %d: %s: %r" % (n, e, raw[:200]))
        sys.exit(1)
    print(json.dumps(obj["MESSAGE"]))
if not data.endswith(b"\n"):
    print("the file does not end with a line end")
    sys.exit(1)
