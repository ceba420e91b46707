export default function routes() { return ['/', '/settings/people', '/updater']; }
