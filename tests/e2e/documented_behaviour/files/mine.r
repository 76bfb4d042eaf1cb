my own script
