#!/usr/bin/env python3
"""Whether Prometheus' /api/v1/alerts answer has the alert firing (want 1) or not (want 0), for one device
or any (-). usage: alert-state.py ALERTS_JSON NAME DEVICE WANT"""
import json
import sys

alerts = json.load(open(sys.argv[1], encoding="utf-8"))["data"]["alerts"]
firing = any(alert["labels"]["alertname"] == sys.argv[2] and alert["state"] == "firing" and
             sys.argv[3] in ("-", alert["labels"].get("device")) for alert in alerts)
sys.exit(0 if firing == (sys.argv[4] == "1") else 1)
