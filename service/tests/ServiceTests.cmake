# over-HTTP tests
