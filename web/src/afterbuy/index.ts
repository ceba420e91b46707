// The Afterbuy settings page.

export { AfterbuyConnectionForm, AfterbuyGroupsPicker, AfterbuyPage, AfterbuyTokenFields } from "./afterbuy-page";
export { afterbuyProblem, coveringGroup, toggleGroup, topChosen, type AfterbuyConnection } from "./model";
