"""Generators for the plug-in's embedded resources (see tools/make_resources.py)."""
