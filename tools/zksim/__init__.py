"""Simulated ZKTeco time-clock terminal for Pelodex tests and demos.

Modules: wire (packet format), tables (users, punches and their tables),
faults (what goes wrong and when), terminal (answers and request checks),
server (TCP and UDP transports, record file), cli (options and start-up).
Standard library only; it listens on loopback addresses only.
"""
